# Shared by the X11 tests: a private Xvfb display with openbox, a private home
# for the application, a private session bus, and polling with a deadline.

# Each test runs again inside a session bus of its own, so instances of the
# app (one per profile on the bus) never meet across tests or the user's own.
if [[ -z ${CORVELLA_X11_PRIVATE_BUS:-} ]]; then
  export CORVELLA_X11_PRIVATE_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

x11_tmp=$(mktemp -d /tmp/corvella-x11.XXXXXX)
source "$(dirname "${BASH_SOURCE[0]}")/sessions.sh"

# run_session SECONDS COMMAND...: runs COMMAND in its own session and waits for
# it, then for everything it started; answers its status (124 when time is up).
run_session() {
  local seconds=$1 status=0
  shift
  spawn timeout "$seconds" "$@"
  local pid=$spawned
  wait "$pid" || status=$?
  # What it started ends on its own once it is gone, as on a desktop: WebKit's
  # network process writes the pages' storage to disk first, and a TERM there
  # would lose it.
  session_over() { ! session_alive "$pid"; }
  wait_until 15 session_over || true
  end_session "$pid"
  return "$status"
}

# Ends the sessions, newest first (the app before its X server), and removes
# the temporary folder only once no process can still write into it.
x11_cleanup() {
  end_sessions
  rm -rf "$x11_tmp"
}
trap x11_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A command that fails where nothing tests its status ends the test (set -e);
# name it rather than end without a word.
set -E
# Only the test's own shell: a command substitution or pipeline that fails
# (a poll that finds nothing yet) answers its status to whoever asked.
trap 'status=$?; if [[ $BASHPID == "$$" ]]; then fail "\"$BASH_COMMAND\" failed with status $status (line $LINENO of ${BASH_SOURCE[0]##*/})"; fi' ERR

# Starts Xvfb on a free display and openbox on it; exports DISPLAY. The
# screen is X11_SCREEN (1920x1200 unless set); X11_XVFB_ARGS are added.
start_desktop() {
  exec {fd}<> <(:)
  # shellcheck disable=SC2086 # word splitting wanted
  spawn Xvfb -displayfd "$fd" -screen 0 "${X11_SCREEN:-1920x1200}x24" -nolisten tcp ${X11_XVFB_ARGS:-} \
    >"$x11_tmp/xvfb.log" 2>&1
  local number
  read -r -t 30 number <&"$fd" || fail "Xvfb did not start: $(cat "$x11_tmp/xvfb.log")"
  export DISPLAY=":$number"
  # Xvfb names its display before every client can connect on a busy machine.
  wait_until 30 xdpyinfo || fail "Xvfb display $DISPLAY does not answer: $(cat "$x11_tmp/xvfb.log")"
  # Generous: on a busy machine openbox's first start (fonts, theme) is slow.
  # An openbox that exits early (it lost a race for the display) is started again.
  local deadline=$((SECONDS + 90)) openbox_pid=
  until wmctrl -m >/dev/null 2>&1; do
    if [[ -z $openbox_pid ]] || ! session_alive "$openbox_pid"; then
      ((SECONDS < deadline)) || fail "openbox did not start: $(cat "$x11_tmp/openbox.log") (Xvfb: $(cat "$x11_tmp/xvfb.log"))"
      spawn openbox --sm-disable >>"$x11_tmp/openbox.log" 2>&1
      openbox_pid=$spawned
    fi
    ((SECONDS < deadline)) || fail "openbox did not start: $(cat "$x11_tmp/openbox.log") (Xvfb: $(cat "$x11_tmp/xvfb.log"))"
    sleep 0.1
  done
}

# A home of the test's own, with its configuration, data and cache folders,
# for everything started from here on.
use_private_home() {
  export HOME="$x11_tmp/home"
  export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
  mkdir -p "$HOME"
}

# Starts the application with its own configuration, data and cache folders;
# arguments go to the application.
start_app() {
  use_private_home
  spawn "$CORVELLA_APP" "$@" >"$x11_tmp/app.out" 2>"$x11_tmp/app.err"
  app_pid=$spawned
}

# expect_quit_on_sigterm WHAT: after a SIGTERM, the app (app_pid) ends, with
# status 0 and a line about the signal; WHAT starts each failure.
expect_quit_on_sigterm() {
  ended() { [[ $(ps -o stat= -p "$app_pid" 2>/dev/null) != [^Z]* ]]; }
  wait_until 60 ended || fail "$1: SIGTERM did not end Corvella"
  local status=0
  wait "$app_pid" || status=$?
  ((status == 0)) || fail "$1: Corvella ended with $status on SIGTERM; stderr: $(cat "$x11_tmp/app.err")"
  grep -q 'Received SIGTERM; quitting' "$x11_tmp/app.err" || fail "$1: no line about the signal: $(cat "$x11_tmp/app.err")"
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

# The app's windows, each as id, title and map state, for failure messages.
app_windows() {
  local id
  for id in $(xdotool search --all --pid "$app_pid" 2>/dev/null); do
    echo -n "$id '$(xdotool getwindowname "$id")' $(map_state "$id"); "
  done
}

# Waits until the start-up dialog about the library is shown and mapped, and
# sets dialog to its window.
wait_for_library_dialog() {
  dialog_shown() { [[ -n $(windows_named "Corvella cannot open its library") ]]; }
  wait_until 60 dialog_shown || fail "no start-up dialog; stderr: $(cat "$x11_tmp/app.err")"
  dialog=$(windows_named "Corvella cannot open its library" | head -n 1)
  wait_until 30 bash -c "[[ \$(xwininfo -id $dialog | awk '/Map State:/ {print \$3}') == IsViewable ]]" ||
    fail "the dialog was not mapped (map state $(map_state "$dialog"); window manager $(pgrep -x openbox >/dev/null &&
      echo running || echo gone); windows: $(app_windows))"
}

# Answers the dialog with "Start a New Library" (Alt+N). Real key events
# (XTest) go to the focused window; GTK ignores sent ones.
choose_new_library() {
  dialog_focused() { [[ $(xdotool getwindowfocus) == "$dialog" ]] || { xdotool windowactivate "$dialog"; false; }; }
  wait_until 30 dialog_focused || fail "the dialog did not take the focus"
  xdotool key --clearmodifiers alt+n
}

# The client window the window manager stacks above every other (decimal, as xdotool prints ids).
top_window() {
  local top
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')
  [[ $top == 0x* ]] && echo $((top))
}

# start_front_window HELPER: another client's window ("Paste Target"), active
# and just typed into, as the user's work when a dialog comes up; sets front
# to its id.
start_front_window() {
  spawn "$1" entry >"$x11_tmp/front.out" 2>"$x11_tmp/front.err"
  front_id() { xdotool search --name '^Paste Target$' | head -n 1; }
  wait_for_value front 30 front_id || fail "the other window did not map: $(cat "$x11_tmp/front.err")"
  typed_into_front() {
    [[ $(xdotool getwindowfocus) == "$front" ]] || { xdotool windowactivate "$front"; false; }
    xdotool key --clearmodifiers x
    grep -q 'text: .*x' "$x11_tmp/front.out"
  }
  wait_until 30 typed_into_front || fail "the other window did not take the focus and a key"
}

# expect_dialog_in_front WHAT: the dialog comes to the top of the stack with
# the input focus, without being asked; then, after the other window (front)
# was activated, `xdotool windowactivate` brings it back the same way.
expect_dialog_in_front() {
  dialog_in_front() { [[ $(xdotool getwindowfocus) == "$dialog" && $(top_window) == "$dialog" ]]; }
  describe() { echo "focus $(xdotool getwindowfocus), top $(top_window), dialog $dialog, other window $front"; }
  wait_until 30 dialog_in_front || fail "$1: the dialog did not come to the front with the focus ($(describe))"
  xdotool windowactivate "$front"
  # Keep-above: the other window takes the focus, but not the top of the stack.
  front_focused() { [[ $(xdotool getwindowfocus) == "$front" ]]; }
  wait_until 30 front_focused || fail "$1: the other window did not take the focus back ($(describe))"
  xdotool windowactivate "$dialog"
  wait_until 30 dialog_in_front || fail "$1: windowactivate did not bring the dialog back ($(describe))"
}

# expect_dialog_quit_on SIGNAL FILE COPY: SIGNAL (TERM, HUP, INT) while the
# dialog is up ends the app (app_pid) as its Quit button does: status 101,
# a line about the signal, FILE byte for byte as COPY.
expect_dialog_quit_on() {
  local signal=$1 file=$2 copy=$3 status=0
  kill -s "$signal" "$app_pid"
  ended() { [[ $(ps -o stat= -p "$app_pid" 2>/dev/null) != [^Z]* ]]; }
  wait_until 60 ended || fail "SIG$signal did not end Corvella while its start-up dialog was up: $(app_windows)"
  wait "$app_pid" || status=$?
  ((status == 101)) || fail "SIG$signal during the dialog: status $status, not 101; stderr: $(cat "$x11_tmp/app.err")"
  grep -q "Received SIG$signal; quitting" "$x11_tmp/app.err" || fail "no line about SIG$signal: $(cat "$x11_tmp/app.err")"
  cmp -s "$file" "$copy" || fail "SIG$signal during the dialog changed the library file"
}

# True once one of the app's "Corvella" windows (the library) is mapped.
library_mapped() {
  local id
  for id in $(windows_named Corvella); do
    [[ $(map_state "$id") == IsViewable ]] && return 0
  done
  return 1
}

# The geometry "x y width height" of a window (an empty id fails at once:
# xwininfo without one waits for a click).
geometry() {
  [[ -n $1 ]] || return 1
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# The mapped library window's id.
library_window() {
  local id
  for id in $(windows_named Corvella); do
    [[ $(map_state "$id") == IsViewable ]] && { echo "$id"; return 0; }
  done
  return 1
}

# Starts trayer at the top right, as tall as 32 pixels and as wide as its icons.
# A trayer that ends before it maps its window is started again, as openbox is;
# so is one that stays up without mapping it (twice under load one sat
# silent, running, for the whole deadline).
start_tray() {
  local deadline=$((SECONDS + 90)) tray_pid= started_at=
  until tray_window >/dev/null; do
    if [[ -n $tray_pid ]] && session_alive "$tray_pid" && ((SECONDS - started_at >= 20 && SECONDS < deadline)); then
      echo "--- trayer did not map its window in 20 s; starting it again" >>"$x11_tmp/trayer.log"
      end_session "$tray_pid"
      tray_pid=
    fi
    if [[ -z $tray_pid ]] || ! session_alive "$tray_pid"; then
      ((SECONDS < deadline)) || fail "trayer did not start: $(cat "$x11_tmp/trayer.log")"
      [[ -z $tray_pid ]] || echo "--- trayer ended; starting it again" >>"$x11_tmp/trayer.log"
      spawn trayer --edge top --align right --widthtype request --height 32 --SetDockType true --expand true "$@" \
        >>"$x11_tmp/trayer.log" 2>&1
      tray_pid=$spawned
      started_at=$SECONDS
    fi
    ((SECONDS < deadline)) ||
      fail "trayer did not map its window (it is $(session_alive "$tray_pid" && echo running || echo gone)): $(cat "$x11_tmp/trayer.log")"
    sleep 0.1
  done
}

# trayer's mapped window (it also keeps an unmapped leader).
tray_window() {
  local id
  for id in $(xdotool search --class '^trayer$' 2>/dev/null); do
    [[ $(map_state "$id") == IsViewable ]] && { echo "$id"; return 0; }
  done
  return 1
}

# The tray icon: trayer's child window that is more than a placeholder pixel.
icon_window() {
  local tray
  tray=$(tray_window) || return 1
  xwininfo -id "$tray" -children | awk '/^ +0x/ {split($(NF - 1), a, /[x+]/); if (a[1] > 1) print $1}' | head -n 1 | grep .
}

# The colour of one screen pixel as "r,g,b" (0-255).
screen_pixel() {
  import -window root -crop "1x1+$1+$2" "$x11_tmp/pixel.png" 2>/dev/null
  convert "$x11_tmp/pixel.png" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
