# Shared by the X11 tests: a private Xvfb display with openbox, a private home
# for the application, and polling with a deadline.

x11_tmp=$(mktemp -d /tmp/corvella-x11.XXXXXX)
x11_pids=()

x11_cleanup() {
  for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${x11_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$x11_tmp"
}
trap x11_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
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

# Starts Xvfb on a free display and openbox on it; exports DISPLAY.
start_desktop() {
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1920x1200x24 -nolisten tcp >"$x11_tmp/xvfb.log" 2>&1 &
  x11_pids+=($!)
  local number
  read -r -t 30 number <&"$fd" || fail "Xvfb did not start: $(cat "$x11_tmp/xvfb.log")"
  export DISPLAY=":$number"
  openbox --sm-disable >"$x11_tmp/openbox.log" 2>&1 &
  x11_pids+=($!)
  # Generous: on a busy machine openbox's first start (fonts, theme) is slow.
  wait_until 90 wmctrl -m || fail "openbox did not start: $(cat "$x11_tmp/openbox.log")"
}

# Starts the application with its own configuration, data and cache folders.
start_app() {
  export HOME="$x11_tmp/home"
  export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
  mkdir -p "$HOME"
  "$CORVELLA_APP" >"$x11_tmp/app.out" 2>"$x11_tmp/app.err" &
  app_pid=$!
  x11_pids+=("$app_pid")
}

# Prints the map state of an X window (IsViewable, IsUnMapped, ...).
map_state() { xwininfo -id "$1" | awk '/Map State:/ {print $3}'; }

window_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# The app's windows with exactly this title, mapped or not (xdotool matches
# names without regard to case, so GTK's "corvella" leader window is dropped).
windows_named() {
  local id
  for id in $(xdotool search --all --pid "$app_pid" --name "^$1\$" 2>/dev/null); do
    [[ $(xdotool getwindowname "$id") == "$1" ]] && echo "$id"
  done
  return 0
}

# True once one of the app's "Corvella" windows (the library) is mapped.
library_mapped() {
  local id
  for id in $(windows_named Corvella); do
    [[ $(map_state "$id") == IsViewable ]] && return 0
  done
  return 1
}
