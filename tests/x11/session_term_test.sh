#!/usr/bin/env bash
# A session's end sends SIGTERM to the app and its WebKit processes at once,
# as logout does: the app quits with 0 whichever it sees first, loads no page
# again and starts no web process while quitting, and leaves nothing running.
set -euo pipefail
CORVELLA_APP=${1:?usage: session_term_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home
web_processes() { pgrep -s "$app_pid" -f WebKitWebProcess; }
# The order in which the app notices the signal and its pages' end varies:
# a few rounds.
for round in 1 2 3; do
  start_app
  wait_until 90 library_mapped || fail "round $round: no library window; stderr: $(cat "$x11_tmp/app.err")"
  wait_until 30 web_processes || fail "round $round: no web process in the app's session"
  before=$(web_processes | sort)
  pkill -TERM -s "$app_pid"
  expect_quit_on_sigterm "round $round"
  if grep -q 'loading it again' "$x11_tmp/app.err"; then
    fail "round $round: a page was loaded again while quitting: $(cat "$x11_tmp/app.err")"
  fi
  # Every web process there was at the signal; none started after it.
  after=$(web_processes | sort || true)
  started=$(comm -13 <(echo "$before") <(echo "$after"))
  [[ -z $started ]] || fail "round $round: a web process started while quitting: $started (before: $before)"
  gone() { ! session_alive "$app_pid"; }
  wait_until 30 gone || fail "round $round: left running: $(ps -o pid=,args= -s "$app_pid")"
done
echo "x11 session SIGTERM: ok"
