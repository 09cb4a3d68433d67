#!/usr/bin/env bash
# The real application under Xvfb: Super+Alt+P maps "Prompt Search" at its
# computed place and unmaps it on the next press; with another window in
# front, the shortcut, then Return in the panel, puts the prompt's body into
# that window's text field.
set -euo pipefail
CORVELLA_APP=${1:?usage: shortcut_paste_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: shortcut_paste_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel

# A prompt added behind the app's back: only a reload of the panel shows it.
body="Pasted by Corvella $$"
add_prompt 'X11 paste' "$body"

# Toggle: the first press maps the panel where the primary display puts it
# (1920 x 1200 at scale 1: x = (1920 - 680) / 2, y = (1200 - 420) / 3).
xdotool key super+alt+p
wait_until 30 panel_mapped || fail "Super+Alt+P did not map the panel; stderr: $(cat "$x11_tmp/app.err")"
origin=$(xwininfo -id "$panel" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}')
[[ $origin == "620,260" ]] || fail "the panel is at $origin, expected 620,260"
xdotool key super+alt+p
wait_until 30 panel_unmapped || fail "a second Super+Alt+P did not unmap the panel"

# The paste: another client with a text field has the focus.
start_entry_target
got_body() { target_says "$body"; }
paste_into "$target" got_body ||
  fail "the target did not receive the prompt; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
grep -q 'Previous window id: "0x' "$x11_tmp/app.err" || fail "the paste recorded no window"
grep -q 'Ctrl+V keystroke posted' "$x11_tmp/app.err" || fail "no keystroke was posted"
echo "x11 shortcut and paste: ok"
