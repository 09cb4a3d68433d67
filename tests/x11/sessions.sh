# Process sessions and deadlines, shared by the X11 and the Wayland desktop
# tests: every process a test starts leads a session of its own, with
# everything it starts in turn (WebKit's web and network processes, a
# compositor's XWayland), so ending a session ends all of it.

# Leaders of the sessions the test started, oldest first.
test_sessions=()

# spawn COMMAND...: starts COMMAND in the background as the leader of a new
# session (the caller's redirections apply); sets spawned to its pid.
spawn() {
  setsid "$@" &
  spawned=$!
  test_sessions+=("$spawned")
}

# True while a process of the session led by $1 is alive (a zombie is not).
session_alive() { ps -o stat= --sid "$1" 2>/dev/null | grep -qv '^Z'; }

# end_session PID: asks every process of the session to end and waits until
# all have, killing them after a deadline only a hung process reaches.
end_session() {
  local pid=$1 deadline=$((SECONDS + 30)) signal=TERM
  while session_alive "$pid"; do
    pkill "-$signal" -s "$pid" 2>/dev/null || true
    if ((SECONDS >= deadline)); then
      [[ $signal == KILL ]] && { echo "session $pid did not end: $(ps -o pid=,stat=,args= --sid "$pid")" >&2; break; }
      signal=KILL
      deadline=$((SECONDS + 30))
    fi
    sleep 0.1
  done
  wait "$pid" 2>/dev/null || true
}

# Ends every session started, newest first (an app before its display server).
end_sessions() {
  local i
  for ((i = ${#test_sessions[@]} - 1; i >= 0; i--)); do end_session "${test_sessions[i]}"; done
}

# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds or time is up.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# wait_for_value NAME SECONDS COMMAND...: polls COMMAND until it prints
# something and keeps that in NAME. The value found is the one kept: looking
# it up again (an X window, say) may miss it on a busy machine.
wait_for_value() {
  local -n found=$1
  local seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until found=$("$@" 2>/dev/null) && [[ -n $found ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# add_prompt_to DB TITLE BODY: inserts a prompt into the app's library
# directly, once the app has made its tables and no write of its own is in
# the way, within 60 s.
add_prompt_to() {
  local sql="INSERT INTO prompts (title, body) VALUES ('${2//\'/\'\'}', '${3//\'/\'\'}');"
  wait_until 60 test -f "$1" || return 1
  wait_until 60 sqlite3 -cmd '.timeout 5000' "$1" "$sql"
}
