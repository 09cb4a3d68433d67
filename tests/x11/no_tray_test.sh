#!/usr/bin/env bash
# A desktop with neither a StatusNotifier watcher nor an XEmbed tray (a stock
# GNOME): started at login (--hidden), Corvella sends exactly one desktop
# notification naming its shortcut, to a stand-in notification server on the
# test's bus; starting it again shows the library, whose own menu opens
# Settings and quits.
set -euo pipefail
CORVELLA_APP=${1:?usage: no_tray_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

# A stock GNOME session's word for itself; its settings kept in a keyfile of the test's own.
export XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile
start_desktop
spawn /usr/bin/python3 -u "$(dirname "$0")/notifications.py" >"$x11_tmp/notifications.log" 2>&1
wait_until 30 grep -q '^owned' "$x11_tmp/notifications.log" ||
  fail "the stand-in notification server did not start: $(cat "$x11_tmp/notifications.log")"

start_app --hidden
app_said() { grep -qF -- "$1" "$x11_tmp/app.err"; }
wait_until 90 app_said "No tray shows Corvella's icon" ||
  fail "the app did not find that no tray shows its icon; stderr: $(cat "$x11_tmp/app.err")"
notices() { grep -c '^notify' "$x11_tmp/notifications.log" || true; }
wait_until 30 grep -qx 'notify Corvella is running — press Super+Alt+P' "$x11_tmp/notifications.log" ||
  fail "no notice at login: $(cat "$x11_tmp/notifications.log"); stderr: $(cat "$x11_tmp/app.err")"
library_mapped && fail "--hidden mapped the library window"

# Started again (the app grid, the desktop entry): the library shows.
run_session 60 "$CORVELLA_APP" >"$x11_tmp/again.out" 2>"$x11_tmp/again.err" ||
  fail "the second start failed: $(cat "$x11_tmp/again.err")"
wait_until 60 library_mapped || fail "starting Corvella again did not show the library; stderr: $(cat "$x11_tmp/app.err")"
library=$(library_window)

settings_window() {
  local id
  for id in $(windows_named Settings); do
    [[ $(map_state "$id") == IsViewable ]] && { echo "$id"; return 0; }
  done
  return 1
}
read -r x y w h < <(geometry "$library")
# The first start's welcome card covers the page: its "Get Started" button
# sits 298 pixels below the middle of the window.
overlay_gone() {
  # The dimmed overlay darkens the sidebar's background.
  local r
  r=$(screen_pixel $((x + 120)) $((y + 400)) | cut -d, -f1)
  ((r > 200))
}
dismiss_welcome() {
  overlay_gone && return 0
  xdotool mousemove $((x + w / 2)) $((y + h / 2 + 298)) click 1
  wait_until 5 overlay_gone
}
wait_until 60 dismiss_welcome || fail "the welcome card did not close"
# The primary menu sits just inside the window's own buttons at the top right
# (here minimise, maximise and close: 94 pixels, and a gap of 6); its items
# open below it, Settings first, then Quit.
menu_x=$((x + w - 112)) item_x=$((x + w - 160))
open_settings() {
  xdotool windowactivate "$library" 2>/dev/null || true
  xdotool mousemove "$menu_x" $((y + 21)) click 1
  sleep 0.3  # the menu's own drawing; the poll below waits for the app
  xdotool mousemove "$item_x" $((y + 64)) click 1
  wait_until 5 settings_window
}
wait_until 20 open_settings || {
  import -window root "${CORVELLA_SHOTS:-$x11_tmp}/no-tray-failed.png" 2>/dev/null || true
  fail "the library's menu did not open Settings; stderr: $(cat "$x11_tmp/app.err")"
}
[[ -n ${CORVELLA_SHOTS:-} ]] && import -window root "$CORVELLA_SHOTS/no-tray-settings.png"

# Quit from the same menu: the app ends with status 0.
ended() { [[ $(ps -o stat= -p "$app_pid" 2>/dev/null) != [^Z]* ]]; }
quit_from_menu() {
  xdotool windowactivate "$library" 2>/dev/null || true
  xdotool mousemove "$menu_x" $((y + 21)) click 1
  sleep 0.3
  xdotool mousemove "$item_x" $((y + 98)) click 1
  wait_until 10 ended
}
wait_until 90 quit_from_menu || fail "the library's menu did not quit; stderr: $(cat "$x11_tmp/app.err")"
status=0
wait "$app_pid" || status=$?
((status == 0)) || fail "Quit ended Corvella with $status"
[[ $(notices) == 1 ]] || fail "$(notices) notifications were sent, not one: $(cat "$x11_tmp/notifications.log")"
echo "PASS: no tray — one notice at login, the library on a second start, Settings and Quit from its menu"
