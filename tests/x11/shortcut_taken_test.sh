#!/usr/bin/env bash
# Another client already holds Super+Alt+P: start-up shows why in a dialog,
# and its Quit ends with exit status 101 and "Failed to setup app: " on
# standard error.
set -euo pipefail
CORVELLA_APP=${1:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
spawn "$HELPER" grab >"$x11_tmp/grab.out" 2>&1
wait_until 20 grep -q grabbed "$x11_tmp/grab.out" || fail "the helper did not grab the shortcut"

start_app
# Started from a desktop, the user must see why: a dialog whose Quit ends it.
dialog_shown() { [[ -n $(windows_named "Corvella cannot start") ]]; }
wait_until 60 dialog_shown || fail "no start-up dialog; stderr: $(cat "$x11_tmp/app.err")"
dialog=$(windows_named "Corvella cannot start" | head -n 1)
dialog_focused() { [[ $(xdotool getwindowfocus) == "$dialog" ]] || { xdotool windowactivate "$dialog"; false; }; }
wait_until 30 dialog_focused || fail "the dialog did not take the focus"
xdotool key --clearmodifiers Return
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_until 60 app_ended || fail "the app kept running although the shortcut was taken"
status=0
wait "$app_pid" || status=$?
[[ $status -eq 101 ]] || fail "exit status $status, expected 101; stderr: $(cat "$x11_tmp/app.err")"
grep -q "Failed to setup app: " "$x11_tmp/app.err" || fail "no set-up failure message: $(cat "$x11_tmp/app.err")"
echo "x11 shortcut taken: ok"
