#!/usr/bin/env bash
# Another client already holds Super+Alt+P: start-up ends with exit status
# 101 and "Failed to setup app: " on standard error.
set -euo pipefail
CORVELLA_APP=${1:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
spawn "$HELPER" grab >"$x11_tmp/grab.out" 2>&1
wait_until 20 grep -q grabbed "$x11_tmp/grab.out" || fail "the helper did not grab the shortcut"

start_app
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_until 60 app_ended || fail "the app kept running although the shortcut was taken"
status=0
wait "$app_pid" || status=$?
[[ $status -eq 101 ]] || fail "exit status $status, expected 101; stderr: $(cat "$x11_tmp/app.err")"
grep -q "Failed to setup app: " "$x11_tmp/app.err" || fail "no set-up failure message: $(cat "$x11_tmp/app.err")"
echo "x11 shortcut taken: ok"
