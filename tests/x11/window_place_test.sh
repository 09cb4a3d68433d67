#!/usr/bin/env bash
# The library window reopens where and at the size it was left, across a
# quit and a start; a place left on a monitor that is gone, or off the work
# area, opens whole inside the work area instead.
set -euo pipefail
CORVELLA_APP=${1:?usage: window_place_test.sh path/to/corvella path/to/corvella_webview_probe}
PROBE=${2:?usage: window_place_test.sh path/to/corvella path/to/corvella_webview_probe}
source "$(dirname "$0")/lib.sh"

X11_SCREEN=1600x900 start_desktop
places="$x11_tmp/home/config/app.corvella.desktop/window-places.json"
# Past the welcome screen, which asks for its own size at every start until it is dismissed.
use_private_home
run_session 180 "$PROBE" storage-write lumenark-welcome-dismissed 1 >"$x11_tmp/probe.out" 2>&1 ||
  fail "could not dismiss the welcome screen: $(tail -5 "$x11_tmp/probe.out")"
rm -f "$places"

# start_library: starts the app and waits for its library window (main) to map.
start_library() {
  start_app
  wait_for_value main 60 library_window || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"
}

quit_app() {
  kill -TERM "$app_pid"
  expect_quit_on_sigterm "$1"
}

start_library
# Where the user leaves it: moved and made larger.
xdotool windowsize "$main" 1000 700 windowmove "$main" 500 150
left_there() { [[ $(geometry "$main") == "500 150 1000 700" ]]; }
wait_until 30 left_there || fail "the window did not take the place it was given: $(geometry "$main")"
quit_app "after moving the window"
[[ -f $places ]] || fail "quitting kept no place: no $places"

start_library
back_there() { [[ $(geometry "$main") == "500 150 1000 700" ]]; }
wait_until 30 back_there || fail "the window reopened at $(geometry "$main") (x y w h), not where it was left (500 150 1000 700)"
quit_app "after reopening"

# Left on a monitor that is gone, partly off the screen and taller than it.
cat >"$places" <<'JSON'
{ "main": { "x": 2400, "y": 700, "width": 1000, "height": 1200, "maximized": false } }
JSON
start_library
inside() {
  local x y w h
  read -r x y w h < <(geometry "$main")
  ((w == 1000 && h == 900 && x >= 0 && y >= 0 && x + w <= 1600 && y + h <= 900))
}
wait_until 30 inside || fail "a place off the screen opened at $(geometry "$main") (x y w h), not whole inside 1600 x 900"
echo "x11 window place: ok"
