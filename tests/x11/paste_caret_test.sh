#!/usr/bin/env bash
# The real application under Xvfb: a prompt with {{cursor}} pasted into
# another window's text field leaves the caret where {{cursor}} was, so the
# next key typed lands there.
set -euo pipefail
CORVELLA_APP=${1:?usage: paste_caret_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: paste_caret_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel

# A prompt added behind the app's back: the panel's reload shows it.
body="Left {{cursor}}right"
expected="Left right"
add_prompt 'X11 caret' "$body"

# The paste: another client with a text field has the focus.
start_entry_target
got_body() { target_says "$expected"; }
paste_into "$target" got_body ||
  fail "the target did not receive the prompt; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
grep -q 'Previous window id: "0x' "$x11_tmp/app.err" || fail "the paste recorded no window"
grep -q 'Ctrl+V keystroke posted' "$x11_tmp/app.err" || fail "no keystroke was posted"
caret_moved() { grep -q 'Caret moved back 5 characters' "$x11_tmp/app.err"; }
wait_until 10 caret_moved || fail "no caret move: $(cat "$x11_tmp/app.err")"
xdotool type X
caret_there() { target_says "Left Xright"; }
wait_until 10 caret_there || fail "X was not typed at the caret; target: $(cat "$x11_tmp/target.out")"
echo "x11 caret: ok"
