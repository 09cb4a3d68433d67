#!/usr/bin/env bash
# The windows' web process dies (killed, as a crash or the kernel would):
# the app says so, loads each page again, and the panel still pastes.
set -euo pipefail
CORVELLA_APP=${1:?usage: web_process_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: web_process_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel
body="Pasted after the crash $$"
add_prompt 'X11 crash' "$body"

# The app leads a session of its own: its web processes are in it.
web_processes() { pgrep -s "$app_pid" -f WebKitWebProcess; }
wait_until 30 web_processes || fail "no web process in the app's session"
pkill -KILL -s "$app_pid" -f WebKitWebProcess
reloaded() { grep -q "window ended (its web process crashed); loading it again" "$x11_tmp/app.err"; }
wait_until 30 reloaded || fail "the app did not tell of the crash; stderr: $(cat "$x11_tmp/app.err")"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended with its web process; stderr: $(cat "$x11_tmp/app.err")"
grep -q "page of the 'main' window ended" "$x11_tmp/app.err" || fail "the library's page was not loaded again"
# The end may reach the app twice (its pages reset, and the signal): one load each.
twice=$(grep -o "page of the '[a-z]*' window ended" "$x11_tmp/app.err" | sort | uniq -d)
[[ -z $twice ]] || fail "a page was loaded again more than once: $twice"

start_entry_target
got_body() { target_says "$body"; }
paste_into "$target" got_body ||
  fail "no paste after the crash; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
echo "--- the app's lines about it"
grep "ended" "$x11_tmp/app.err"
echo "x11 web process crash: ok"
