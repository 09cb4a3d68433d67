#!/usr/bin/env bash
# The real application under Xvfb: Super+Alt+P maps "Prompt Search" at its
# computed place and unmaps it on the next press; with another window in
# front, the shortcut, then Return in the panel, puts the prompt's body into
# that window's text field.
set -euo pipefail
CORVELLA_APP=${1:?usage: shortcut_paste_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: shortcut_paste_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app

wait_until 60 library_mapped || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"
panel=$(windows_named "Prompt Search")
[[ -n $panel ]] || fail "no Prompt Search window"
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }

# A prompt added behind the app's back: only a reload of the panel shows it.
body="Pasted by Corvella $$"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
wait_until 30 test -f "$db" || fail "no database at $db"
sqlite3 "$db" "INSERT INTO prompts (title, body) VALUES ('X11 paste', '$body');"

# Toggle: the first press maps the panel where the primary display puts it
# (1920 x 1200 at scale 1: x = (1920 - 680) / 2, y = (1200 - 420) / 3).
xdotool key super+alt+p
wait_until 30 panel_mapped || fail "Super+Alt+P did not map the panel; stderr: $(cat "$x11_tmp/app.err")"
origin=$(xwininfo -id "$panel" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}')
[[ $origin == "620,260" ]] || fail "the panel is at $origin, expected 620,260"
xdotool key super+alt+p
wait_until 30 panel_unmapped || fail "a second Super+Alt+P did not unmap the panel"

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
target_got_body() { grep -qF "text: $body" "$x11_tmp/target.out"; }
pasted() {
  xdotool key Return
  wait_until 5 target_got_body
}
# A keystroke sent before the page has drawn its reloaded list is retried.
wait_until 40 pasted || fail "the target did not receive the prompt; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
grep -q 'Previous window id: "0x' "$x11_tmp/app.err" || fail "the paste recorded no window"
grep -q 'Ctrl+V keystroke posted' "$x11_tmp/app.err" || fail "no keystroke was posted"
echo "x11 shortcut and paste: ok"
