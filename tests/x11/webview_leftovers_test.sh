#!/usr/bin/env bash
# No leftovers of the web view: a right click on the page's background opens
# no browser menu, and without a compositor the library window's rounded
# corners show the desktop behind them (the window is cut to its shape).
set -euo pipefail
CORVELLA_APP=${1:?usage: webview_leftovers_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
# A desktop colour no page uses, so a corner pixel tells whose it is.
xsetroot -solid '#ff00ff'
# Dark, where white corner wedges showed worst: the desktop prefers dark.
mkdir -p "$x11_tmp/home/config/gtk-3.0"
printf '[Settings]\ngtk-application-prefer-dark-theme=1\n' >"$x11_tmp/home/config/gtk-3.0/settings.ini"
GTK_THEME=Adwaita:dark start_app

wait_for_value main 60 library_window ||
  fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"
page_drawn() {
  import -window "$main" "$x11_tmp/main.png" 2>/dev/null
  local spread
  spread=$(convert "$x11_tmp/main.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }'
}
wait_until 60 page_drawn || fail "the library window stayed blank"

# Corners: the desktop's magenta shows through; the page's middle is the page.
corner_is_desktop() {
  local x y w h
  read -r x y w h < <(geometry "$main")
  [[ $(screen_pixel $((x + 1)) $((y + 1))) == 255,0,255 ]] &&
    [[ $(screen_pixel $((x + w - 2)) $((y + h - 2))) == 255,0,255 ]] &&
    [[ $(screen_pixel $((x + w / 2)) $((y + h / 2))) != 255,0,255 ]]
}
wait_until 30 corner_is_desktop || {
  read -r x y w h < <(geometry "$main")
  fail "the library window's corner pixel is $(screen_pixel $((x + 1)) $((y + 1))), not the desktop's 255,0,255"
}
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
import -window root "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/library-dark-no-compositor.png" 2>/dev/null || true

# Override-redirect windows mapped now (GTK's menus are such windows).
popups_mapped() {
  local id count=0
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    [[ $(map_state "$id") == IsViewable ]] && count=$((count + 1))
  done
  echo "$count"
}
before=$(popups_mapped)
read -r x y w h < <(geometry "$main")
# The welcome overlay's own background, left of its card.
xdotool mousemove $((x + 20)) $((y + 400)) click 3
# Ctrl+Q comes after the click: a browser menu would hold the keyboard and
# keep it from the window; without one it hides the library window.
xdotool key ctrl+q
library_hidden() { [[ $(map_state "$main") != IsViewable ]]; }
wait_until 30 library_hidden || { xdotool key Escape; fail "a right click opened a menu that took the keyboard"; }
[[ $(popups_mapped) -le $before ]] || fail "a right click on the page mapped a menu"
echo "x11 web view leftovers: ok"
