#!/usr/bin/env bash
# On a 1366 x 768 screen the first-run library window (the welcome asks for
# 900 x 960) fits the screen whole; the frameless window then resizes from
# its bottom-right corner and from its top edge.
set -euo pipefail
CORVELLA_APP=${1:?usage: fit_resize_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

X11_SCREEN=1366x768 start_desktop
start_app

wait_for_value main 60 library_window ||
  fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"

# The welcome's size, cut to the screen's height and kept on the screen.
fitted() {
  local x y w h
  read -r x y w h < <(geometry "$main")
  ((w == 900 && h == 768 && x >= 0 && y >= 0 && x + w <= 1366 && y + h <= 768))
}
wait_until 60 fitted || fail "the library window is $(geometry "$main") (x y w h), expected 900 x 768 inside 1366 x 768"
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
import -window root "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/first-run-1366x768.png" 2>/dev/null || true

# drag PRESS_X PRESS_Y STEP_X STEP_Y CHANGED_TEST: presses there, moves by
# steps until the window manager follows (CHANGED_TEST), then releases.
drag() {
  local press_x=$1 press_y=$2 step_x=$3 step_y=$4 changed=$5
  xdotool mousemove "$press_x" "$press_y" mousedown 1
  followed() {
    xdotool mousemove_relative -- "$step_x" "$step_y"
    "$changed"
  }
  wait_until 20 followed || { xdotool mouseup 1; return 1; }
  xdotool mouseup 1
}

read -r x y w h < <(geometry "$main")
corner_w=$w corner_h=$h
smaller() {
  local nx ny nw nh
  read -r nx ny nw nh < <(geometry "$main")
  ((nw < corner_w && nh < corner_h))
}
# Inside the right edge's band and the corner's reach, yet inside the rounded
# outline (without a compositor the window is cut to it).
drag $((x + w - 5)) $((y + h - 14)) -4 -6 smaller ||
  fail "dragging the bottom-right corner did not resize the window (still $(geometry "$main"))"

read -r x y w h < <(geometry "$main")
top_y=$y top_h=$h
lower_top() {
  local nx ny nw nh
  read -r nx ny nw nh < <(geometry "$main")
  ((ny > top_y && nh < top_h))
}
drag $((x + w / 2)) $((y + 2)) 0 5 lower_top ||
  fail "dragging the top edge did not resize the window (still $(geometry "$main"))"
echo "x11 fit and resize: ok"
