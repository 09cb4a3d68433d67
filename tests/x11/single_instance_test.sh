#!/usr/bin/env bash
# One Corvella per profile on the (private) session bus: a second start hands
# its command line over and exits 0; --toggle-panel from a second start opens
# the panel; --quit ends the first with status 0; of two starts at the same
# moment one is left.
set -euo pipefail
CORVELLA_APP=${1:?usage: single_instance_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app
first=$app_pid
wait_until 90 library_mapped || fail "the first start mapped no library window; stderr: $(cat "$x11_tmp/app.err")"

# second NAME ARGS...: a second start in its own session; answers its status,
# its stderr in $x11_tmp/NAME.err.
second() {
  local name=$1
  shift
  run_session 60 "$CORVELLA_APP" "$@" >"$x11_tmp/$name.out" 2>"$x11_tmp/$name.err"
}
handed_over() { grep -q 'already running; handed the command line to it' "$x11_tmp/$1.err"; }
running() { [[ $(ps -o stat= -p "$1" 2>/dev/null) == [^Z]* ]]; }
library_unmapped() { ! library_mapped; }

# Closing the library only hides it; a plain second start brings it back.
wmctrl -i -c "$(library_window)"
wait_until 30 library_unmapped || fail "closing the library window left it mapped"
status=0
second plain || status=$?
((status == 0)) || fail "a second start exited with $status: $(cat "$x11_tmp/plain.err")"
handed_over plain || fail "the second start did not hand over: $(cat "$x11_tmp/plain.err")"
! grep -q 'Failed\|migrat' "$x11_tmp/plain.err" || fail "the second start did more than hand over: $(cat "$x11_tmp/plain.err")"
wait_until 30 library_mapped || fail "the first start did not show its library window for the second start"
running "$first" || fail "the first start ended"

# --toggle-panel from a second start opens the quick-search panel, and closes it.
panel=$(windows_named "Prompt Search")
[[ -n $panel ]] || fail "no quick-search panel window"
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { ! panel_mapped; }
second toggle --toggle-panel || fail "a second start with --toggle-panel failed: $(cat "$x11_tmp/toggle.err")"
wait_until 30 panel_mapped || fail "--toggle-panel from a second start did not map the panel"
second toggle --toggle-panel || fail "a second --toggle-panel failed: $(cat "$x11_tmp/toggle.err")"
wait_until 30 panel_unmapped || fail "a second --toggle-panel did not unmap the panel"

# --hidden handed over shows nothing.
wmctrl -i -c "$(library_window)"
wait_until 30 library_unmapped || fail "closing the library window left it mapped"
second hidden --hidden || fail "a second start with --hidden failed: $(cat "$x11_tmp/hidden.err")"
handed_over hidden || fail "--hidden did not hand over: $(cat "$x11_tmp/hidden.err")"
# The hand-over is answered before it runs: a --toggle-panel behind it shows it was handled.
second toggle --toggle-panel || fail "--toggle-panel failed: $(cat "$x11_tmp/toggle.err")"
wait_until 30 panel_mapped || fail "--toggle-panel after --hidden did not map the panel; stderr: $(cat "$x11_tmp/app.err")"
library_mapped && fail "a handed-over --hidden mapped the library window"
second toggle --toggle-panel || fail "--toggle-panel failed: $(cat "$x11_tmp/toggle.err")"
wait_until 30 panel_unmapped || fail "--toggle-panel did not unmap the panel"

# --quit ends the first with status 0.
second quit --quit || fail "--quit exited with an error: $(cat "$x11_tmp/quit.err")"
ended() { ! running "$first"; }
wait_until 60 ended || fail "--quit did not end the first start"
status=0
wait "$first" || status=$?
((status == 0)) || fail "the first start ended with $status after --quit: $(cat "$x11_tmp/app.err")"
end_session "$first"

# With nobody running, --quit starts nothing and exits 0 at once.
status=0
second nobody --quit || status=$?
((status == 0)) || fail "--quit with nobody running exited with $status: $(cat "$x11_tmp/nobody.err")"

# Two starts at the same moment: one runs, the other hands over and exits 0.
spawn "$CORVELLA_APP" >"$x11_tmp/a.out" 2>"$x11_tmp/a.err"
a=$spawned
spawn "$CORVELLA_APP" >"$x11_tmp/b.out" 2>"$x11_tmp/b.err"
b=$spawned
one_ended() { ! running "$a" || ! running "$b"; }
wait_until 90 one_ended || fail "both simultaneous starts still run: $(cat "$x11_tmp/a.err" "$x11_tmp/b.err")"
if running "$a"; then survivor=$a loser=$b name=b; else survivor=$b loser=$a name=a; fi
status=0
wait "$loser" || status=$?
((status == 0)) || fail "the start that lost exited with $status: $(cat "$x11_tmp/$name.err")"
handed_over "$name" || fail "the start that lost did not hand over: $(cat "$x11_tmp/$name.err")"
app_pid=$survivor
wait_until 90 library_mapped || fail "the surviving start shows no library window"
running "$survivor" || fail "the surviving start ended: $(cat "$x11_tmp/a.err" "$x11_tmp/b.err")"
# The one left holds the global shortcut.
panel=$(windows_named "Prompt Search")
xdotool key super+alt+p
wait_until 30 panel_mapped || fail "the shortcut did not map the surviving start's panel"

# A hung owner of the name holds a start up only for the time box.
kill -STOP "$survivor"
spawn "$CORVELLA_APP" >"$x11_tmp/c.out" 2>"$x11_tmp/c.err"
c=$spawned
passed_by() { grep -q 'did not answer within 5.0 s; starting anyway' "$x11_tmp/c.err"; }
wait_until 60 passed_by || fail "a start behind a hung instance did not go on: $(cat "$x11_tmp/c.err")"
handed_over c && fail "a start behind a hung instance claims it handed over"
end_session "$c"
kill -CONT "$survivor"

# --quit from a second start ends the survivor, with status 0.
second quit --quit || fail "--quit exited with an error: $(cat "$x11_tmp/quit.err")"
survivor_ended() { ! running "$survivor"; }
wait_until 60 survivor_ended || fail "--quit did not end the surviving start"
status=0
wait "$survivor" || status=$?
((status == 0)) || fail "the surviving start ended with $status after --quit"

# Without a session bus Corvella runs on its own and says so in one line.
DBUS_SESSION_BUS_ADDRESS="unix:path=$x11_tmp/no-bus" spawn "$CORVELLA_APP" >"$x11_tmp/d.out" 2>"$x11_tmp/d.err"
app_pid=$spawned
wait_until 90 library_mapped || fail "without a session bus no library window was mapped: $(cat "$x11_tmp/d.err")"
[[ $(grep -c 'no session bus' "$x11_tmp/d.err") == 1 ]] || fail "no single line about the missing bus: $(cat "$x11_tmp/d.err")"
kill -TERM "$app_pid"
lone_ended() { ! running "$app_pid"; }
wait_until 60 lone_ended || fail "SIGTERM did not end the start without a bus"
status=0
wait "$app_pid" || status=$?
((status == 0)) || fail "the start without a bus ended with $status on SIGTERM: $(cat "$x11_tmp/d.err")"
echo "x11 single instance: ok"
