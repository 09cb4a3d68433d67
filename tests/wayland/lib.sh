# Shared by the Wayland tests: KWin's virtual Wayland session with XWayland,
# the desktop portal with its KDE backend, a private home and session bus,
# and polling with a deadline.

# Each test runs again inside a session bus of its own: the portal, its
# backend and the app must meet on it, and nowhere else.
if [[ -z ${CORVELLA_WAYLAND_PRIVATE_BUS:-} ]]; then
  export CORVELLA_WAYLAND_PRIVATE_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

wl_tmp=$(mktemp -d /tmp/corvella-wayland.XXXXXX)
wl_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$wl_here/../x11/sessions.sh"

wl_cleanup() {
  end_sessions
  rm -rf "$wl_tmp"
}
trap wl_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$wl_tmp"/*.log "$wl_tmp"/app.err; do
    [[ -s $log ]] && { echo "--- $(basename "$log") (last lines)" >&2; tail -n 25 "$log" >&2; }
  done
  exit 1
}

# A command that fails where nothing tests its status ends the test (set -e);
# name it rather than end without a word.
set -E
# Only the test's own shell: a command substitution or pipeline that fails
# (a poll that finds nothing yet) answers its status to whoever asked.
trap 'status=$?; if [[ $BASHPID == "$$" ]]; then fail "\"$BASH_COMMAND\" failed with status $status (line $LINENO of ${BASH_SOURCE[0]##*/})"; fi' ERR

bus_name_owned() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.NameHasOwner "$1" | grep -q true; }

# The private home, runtime folder and desktop names every process below sees.
export HOME="$wl_tmp/home" XDG_RUNTIME_DIR="$wl_tmp/runtime"
export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
mkdir -p "$HOME" "$XDG_CONFIG_HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY

# The X display numbers XWayland (or anyone) holds now.
x_displays() { ls /tmp/.X11-unix 2>/dev/null | sed -n 's/^X\([0-9]\+\)$/\1/p' | sort -n; }

# Starts KWin's virtual session with XWayland; exports WAYLAND_DISPLAY and
# DISPLAY. The installed binary carries a file capability that keeps it
# from starting here; a plain copy does not.
start_kwin() {
  cp "$(command -v kwin_wayland)" "$wl_tmp/kwin_wayland"
  local before socket="corvella-wl-$$"
  before=$(x_displays | tr '\n' ' ')
  spawn env QT_QPA_PLATFORM=offscreen "$wl_tmp/kwin_wayland" --virtual --xwayland --width 1280 --height 800 \
    --socket "$socket" >"$wl_tmp/kwin.log" 2>&1
  kwin_pid=$spawned
  wait_until 60 test -S "$XDG_RUNTIME_DIR/$socket" || fail "kwin_wayland made no socket"
  export WAYLAND_DISPLAY=$socket
  # XWayland's display: the X socket that was not there before KWin started.
  local deadline=$((SECONDS + 90)) number=
  while [[ -z $number ]]; do
    session_alive "$kwin_pid" || fail "kwin_wayland ended"
    ((SECONDS < deadline)) || fail "XWayland did not start"
    for n in $(x_displays); do
      [[ " $before " == *" $n "* ]] || { number=$n; break; }
    done
    [[ -n $number ]] || sleep 0.1
  done
  export DISPLAY=":$number"
  wait_until 90 xdpyinfo || fail "XWayland display $DISPLAY does not answer"
}

# Starts the KDE portal backend, waits until it owns its name, then the
# portal itself (both at once race). WL_PORTAL_BACKEND=none starts the
# portal without any backend: no GlobalShortcuts, no RemoteDesktop.
portal_kde_binary() {
  local binary
  for binary in /usr/libexec/xdg-desktop-portal-kde /usr/lib/*/libexec/xdg-desktop-portal-kde; do
    [[ -x $binary ]] && { echo "$binary"; return 0; }
  done
  return 1
}

start_portal() {
  if [[ ${WL_PORTAL_BACKEND:-kde} == kde ]]; then
    spawn env QT_QPA_PLATFORM=wayland "$(portal_kde_binary)" >"$wl_tmp/portal-kde.log" 2>&1
    wait_until 60 bus_name_owned org.freedesktop.impl.portal.desktop.kde ||
      fail "xdg-desktop-portal-kde did not take its bus name"
  else
    # Nothing may start the KDE backend on demand either.
    mkdir -p "$XDG_DATA_HOME/xdg-desktop-portal/portals"
    export XDG_DESKTOP_PORTAL_DIR="$XDG_DATA_HOME/xdg-desktop-portal/portals"
  fi
  spawn /usr/libexec/xdg-desktop-portal -r >"$wl_tmp/portal.log" 2>&1
  wait_until 60 bus_name_owned org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not take its bus name"
}

# portal_version INTERFACE: the portal's version of it (empty when absent).
portal_version() {
  gdbus call --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get "org.freedesktop.portal.$1" version 2>/dev/null |
    sed -n 's/^(<uint32 \([0-9]\+\)>,)$/\1/p'
}

start_desktop() {
  start_kwin
  start_portal
}

# The native Wayland entry the paste goes to; its text is kept in $wl_tmp/entry.txt.
start_entry() {
  spawn env GDK_BACKEND=wayland /usr/bin/python3 "$wl_here/wayland_entry.py" "$wl_tmp/entry.txt" >"$wl_tmp/entry.log" 2>&1
  wait_until 60 test -e "$wl_tmp/entry.txt" || fail "the Wayland entry did not start"
}

entry_text() { cat "$wl_tmp/entry.txt" 2>/dev/null; }

# keys ARGS...: key presses through the portal's RemoteDesktop keyboard (see portal_keys.py).
keys() { timeout 60 /usr/bin/python3 "$wl_here/portal_keys.py" "$@"; }

# WL_APP_ENV: NAME=VALUE words for the app's environment only.
WL_APP_ENV=()
start_app() {
  spawn env "${WL_APP_ENV[@]}" "$CORVELLA_APP" "$@" >"$wl_tmp/app.out" 2>"$wl_tmp/app.err"
  app_pid=$spawned
}

app_said() { grep -qF -- "$1" "$wl_tmp/app.err" "$wl_tmp/app.out"; }

map_state() { xwininfo -id "$1" | awk '/Map State:/ {print $3}'; }

# The app's X window with exactly this title, mapped or not.
windows_named() {
  local id
  for id in $(xdotool search --all --pid "$app_pid" --name "^$1\$" 2>/dev/null); do
    [[ $(xdotool getwindowname "$id") == "$1" ]] && echo "$id"
  done
  return 0
}

# True once a window of the app with this title is mapped.
window_mapped() {
  local id
  for id in $(windows_named "$1"); do
    [[ $(map_state "$id") == IsViewable ]] && return 0
  done
  return 1
}

# Waits for the app's panel window and keeps it in `panel`: the window found
# is the one kept, as a second search under load may miss it.
wait_for_panel_window() {
  panel_window() { windows_named "Prompt Search" | head -n 1; }
  wait_for_value panel 90 panel_window || fail "no Prompt Search window"
}

# Starts the app hidden with one prompt, "Wayland zebra" with body BODY, and
# waits until the portal holds the panel's shortcut; then the native entry
# takes the focus (an "x" typed through the portal proves it). Sets panel.
start_app_and_entry() {
  local body=$1
  start_app --hidden
  wait_for_panel_window
  local db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
  add_prompt_to "$db" 'Wayland zebra' "$body" || fail "could not add the prompt to the library at $db"
  wait_until 60 app_said "The panel's shortcut comes from the desktop portal" ||
    fail "the portal did not take the panel's shortcut"
  start_entry
  keys text:x || fail "the portal keyboard did not type"
  wait_until 30 grep -qx x "$wl_tmp/entry.txt" || fail "the entry did not take the focus: '$(entry_text)'"
}
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }
panel_active() { [[ $(xdotool getactivewindow) == "$panel" ]]; }
entry_is() { [[ $(entry_text) == "$1" ]]; }

# paste_zebra TEXT [CHECK]: Super+Alt+P and the query "zebra" through the
# portal's keyboard, then Return until the entry holds TEXT (CHECK TEXT, by
# default entry_is, says so): a list not drawn yet ignores Return, so it is
# pressed again while the panel stays up.
# WL_SCREENSHOT=FILE keeps a screenshot of the panel over the entry.
paste_zebra() {
  local want=$1 check=${2:-entry_is}
  keys 125+56+25 || fail "the portal keyboard did not press Super+Alt+P"
  wait_until 30 panel_mapped || fail "Super+Alt+P through the portal did not map the panel"
  wait_until 30 panel_active || fail "the panel did not take the focus"
  keys text:zebra || fail "the portal keyboard did not type the query"
  if [[ -n ${WL_SCREENSHOT:-} ]]; then
    spectacle -b -n -o "$WL_SCREENSHOT" >"$wl_tmp/spectacle.log" 2>&1 || true
    wait_until 30 test -s "$WL_SCREENSHOT" || fail "spectacle saved no screenshot"
  fi
  local deadline=$((SECONDS + 60))
  until $check "$want"; do
    ((SECONDS < deadline)) || fail "the paste did not land: $check '$want' is false (the native entry holds '$(entry_text)')"
    if panel_mapped; then keys 28 || fail "the portal keyboard did not press Return"; fi
    wait_until 10 $check "$want" || true
  done
}
