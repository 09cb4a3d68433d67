#!/usr/bin/env bash
# The real application under Xvfb: a prompt with {{cursor}} pasted into
# another window's text field leaves the caret where {{cursor}} was, so the
# next key typed lands there.
set -euo pipefail
CORVELLA_APP=${1:?usage: paste_caret_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: paste_caret_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app

wait_until 60 library_mapped || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"
panel=$(windows_named "Prompt Search")
[[ -n $panel ]] || fail "no Prompt Search window"
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }

# A prompt added behind the app's back: the panel's reload shows it.
body="Left {{cursor}}right"
expected="Left right"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
wait_until 30 test -f "$db" || fail "no database at $db"
sqlite3 "$db" "INSERT INTO prompts (title, body) VALUES ('X11 caret', '$body');"

# The paste: another client with a text field has the focus.
spawn "$HELPER" entry >"$x11_tmp/target.out" 2>"$x11_tmp/target.err"
target_window() { xdotool search --name '^Paste Target$' | head -n 1; }
wait_until 30 target_window || fail "the paste target did not map"
target=$(target_window)
xdotool windowactivate --sync "$target"
active_is_target() { [[ $(xdotool getactivewindow) == "$target" ]]; }
wait_until 20 active_is_target || fail "the paste target did not take the focus"

xdotool key super+alt+p
wait_until 30 panel_mapped || fail "the shortcut did not map the panel over the target"
panel_has_focus() { [[ $(xdotool getwindowfocus) == "$panel" ]] || [[ $(xdotool getactivewindow) == "$panel" ]]; }
wait_until 20 panel_has_focus || fail "the panel did not take the focus"
# The reloaded list holds the new prompt, newest first: Return pastes it.
target_got_body() { grep -qF "text: $expected" "$x11_tmp/target.out"; }
pasted() {
  xdotool key Return
  wait_until 5 target_got_body
}
# A keystroke sent before the page has drawn its reloaded list is retried.
wait_until 40 pasted || fail "the target did not receive the prompt; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
grep -q 'Previous window id: "0x' "$x11_tmp/app.err" || fail "the paste recorded no window"
grep -q 'Ctrl+V keystroke posted' "$x11_tmp/app.err" || fail "no keystroke was posted"
caret_moved() { grep -q 'Caret moved back 5 characters' "$x11_tmp/app.err"; }
wait_until 10 caret_moved || fail "no caret move: $(cat "$x11_tmp/app.err")"
xdotool type X
caret_there() { grep -qF "text: Left Xright" "$x11_tmp/target.out"; }
wait_until 10 caret_there || fail "X was not typed at the caret; target: $(cat "$x11_tmp/target.out")"
echo "x11 caret: ok"
