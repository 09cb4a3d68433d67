#!/usr/bin/env bash
# The end of a GNOME session: Corvella registers with the session manager
# (a stand-in on the test's own bus), says the session may end, quits through
# its quit path when it ends, answers before it goes, and exits with 0.
set -euo pipefail
CORVELLA_APP=${1:?usage: session_end_test.sh path/to/corvella path/to/session_manager_stub}
STUB=${2:?usage: session_end_test.sh path/to/corvella path/to/session_manager_stub}
source "$(dirname "$0")/lib.sh"

start_desktop
spawn "$STUB" >"$x11_tmp/manager.out" 2>"$x11_tmp/manager.err"
manager=$spawned
said() { grep -qx "$1" "$x11_tmp/manager.out"; }
wait_until 30 said ready || fail "the session manager stand-in did not start: $(cat "$x11_tmp/manager.err")"

start_app
wait_until 90 library_mapped || fail "no library window; stderr: $(cat "$x11_tmp/app.err")"
wait_until 30 said "registered app.corvella.desktop" || fail "Corvella did not register: $(cat "$x11_tmp/manager.out")"

kill -USR1 "$manager"
ended() { [[ $(ps -o stat= -p "$app_pid" 2>/dev/null) != [^Z]* ]]; }
wait_until 60 ended || fail "the end of the session did not end Corvella"
status=0
wait "$app_pid" || status=$?
((status == 0)) || fail "Corvella ended with $status at the end of the session: $(cat "$x11_tmp/app.err")"
grep -q 'The session is ending; quitting' "$x11_tmp/app.err" || fail "no line about the session's end"
# One answer to the question, one once it was ready to go.
[[ $(grep -cx 'response app.corvella.desktop true' "$x11_tmp/manager.out") == 2 ]] ||
  fail "the session manager did not get both answers: $(cat "$x11_tmp/manager.out")"
echo "x11 session end: ok"
