#!/usr/bin/env bash
# Started with --hidden (the login item) no window is mapped while the tray
# icon and the shortcut work; the tray's right-click menu opens, also while
# the library window is maximised and has the focus.
set -euo pipefail
CORVELLA_APP=${1:?usage: hidden_tray_menu_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_tray
start_app --hidden

icon_embedded() { icon_window; }
wait_until 60 icon_embedded || fail "the tray icon did not embed; stderr: $(cat "$x11_tmp/app.err")"
# A normal start shows the library before it creates the icon, so by now it would be mapped.
library_mapped && fail "a --hidden start mapped the library window"
panel=$(windows_named "Prompt Search")
for id in $(windows_named Corvella) $(windows_named Settings) $panel; do
  [[ $(map_state "$id") != IsViewable ]] || fail "a --hidden start mapped window $id"
done

panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }
xdotool key super+alt+p
wait_until 30 panel_mapped || fail "the shortcut did not map the panel after a --hidden start"
xdotool key super+alt+p
wait_until 30 panel_unmapped || fail "the shortcut did not unmap the panel"

# The menu GtkStatusIcon pops up: an override-redirect window of its own.
menu_mapped() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    read -r _ _ w h < <(geometry "$id")
    ((w > 40 && h > 40)) || continue
    [[ $(map_state "$id") == IsViewable ]] && return 0
  done
  return 1
}
menu_closed() { ! menu_mapped; }
right_click_icon() {
  local tx ty tw th
  read -r tx ty tw th < <(geometry "$(icon_window)")
  xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 3
}

right_click_icon
wait_until 30 menu_mapped || fail "a right click on the tray icon opened no menu"
# "Open Corvella" is the first item.
xdotool key Down Return
wait_for_value main 30 library_window || fail "the tray menu's first item did not open the library window"
wait_until 10 menu_closed || fail "the tray menu stayed open"

wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
xdotool windowactivate --sync "$main"
maximised() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
wait_until 20 maximised || fail "the library window did not maximise"
focused() { [[ $(xdotool getactivewindow) == "$main" ]]; }
wait_until 20 focused || fail "the maximised library window did not take the focus"

right_click_icon
wait_until 30 menu_mapped || fail "the tray menu did not open while the library window was maximised and focused"
xdotool key Escape
wait_until 10 menu_closed || fail "Escape did not close the tray menu"
echo "x11 hidden start and tray menu: ok"
