#!/usr/bin/env bash
# The GNOME bed: GNOME Shell headless (Wayland, a virtual monitor, XWayland)
# with gnome-settings-daemon's media keys, on a session bus of its own. The
# custom shortcut `corvella gnome-shortcut set` writes through GSettings
# (dconf here, as on a real desktop) opens and closes the running Corvella's
# panel when Super+Alt+P is pressed; after `remove` nothing of it is listed.
set -euo pipefail
CORVELLA_APP=${1:?usage: bed_test.sh path/to/corvella}
# The bed's home and runtime folder are set before its session bus starts:
# the services the bus starts (dconf's writer among them) take its
# environment, and must never write into the real home.
if [[ -z ${CORVELLA_GNOME_BED:-} ]]; then
  CORVELLA_GNOME_BED=$(mktemp -d /tmp/corvella-gnome.XXXXXX)
  export CORVELLA_GNOME_BED
  chmod 700 "$CORVELLA_GNOME_BED"
  export XDG_RUNTIME_DIR=$CORVELLA_GNOME_BED/run HOME=$CORVELLA_GNOME_BED/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  status=0
  dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$CORVELLA_GNOME_BED"
  exit "$status"
fi
here=$(cd "$(dirname "$0")" && pwd)
bed=$CORVELLA_GNOME_BED
pids=()
# Newest first; one that does not end on TERM within 10 s (a shell stuck in
# its start) is killed, so the bed never outlives the test.
cleanup() {
  local pid i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
unset DISPLAY WAYLAND_DISPLAY GSETTINGS_BACKEND

# GNOME Shell asks systemd-logind on the system bus; the container has no
# system bus, so an empty one of the bed's own stands in (nobody answers there).
dbus-daemon --session --address="unix:path=$bed/system_bus" --nofork >"$bed/system_bus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$bed/system_bus
wait_until 30 test -S "$bed/system_bus" || fail "the stand-in system bus did not start"

shell_up() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion
}
# Under load GNOME Shell now and then stops partway through its start and
# never takes its name: such a shell is ended and started again.
for attempt in 1 2 3; do
  gnome-shell --headless --wayland --virtual-monitor 1280x720 >"$bed/shell.log" 2>&1 &
  shell_pid=$!
  pids+=("$shell_pid")
  wait_until 90 shell_up && break
  echo "--- GNOME Shell did not take its name in 90 s (attempt $attempt): $(tail -3 "$bed/shell.log")" >&2
  kill -KILL "$shell_pid" 2>/dev/null || true
  wait "$shell_pid" 2>/dev/null || true
  ((attempt < 3)) || fail "GNOME Shell did not start: $(tail -20 "$bed/shell.log")"
done
x_display() { sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$bed/shell.log" | head -n 1 | grep .; }
wait_until 60 x_display || fail "GNOME Shell started no XWayland: $(tail -20 "$bed/shell.log")"
export DISPLAY=$(x_display) WAYLAND_DISPLAY=wayland-0
# XWayland asks for mutter's cookie, kept in the runtime folder.
x_auth() { compgen -G "$XDG_RUNTIME_DIR/.mutter-Xwaylandauth.*" | head -n 1 | grep .; }
wait_until 30 x_auth || fail "no XWayland cookie in $XDG_RUNTIME_DIR"
export XAUTHORITY=$(x_auth)

/usr/libexec/gsd-media-keys >"$bed/media-keys.log" 2>&1 &
pids+=($!)

"$CORVELLA_APP" >"$bed/app.out" 2>"$bed/app.err" &
pids+=($!)
app_pid=$!
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
named_mapped() {
  local id
  for id in $(xdotool search --name "^$1\$" 2>/dev/null); do mapped "$id" && return 0; done
  return 1
}
wait_until 120 named_mapped Corvella || fail "the library window was not mapped; stderr: $(cat "$bed/app.err")"

timeout 60 "$CORVELLA_APP" gnome-shortcut set >"$bed/set.out" 2>"$bed/set.err" ||
  fail "gnome-shortcut set failed: $(cat "$bed/set.err")"
listed=$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)
[[ $listed == "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/corvella/']" ]] ||
  fail "custom-keybindings is $listed; set said: $(cat "$bed/set.out" "$bed/set.err")"

# The settings daemon takes the new shortcut up as dconf tells it: pressed
# until the panel opens (each press toggles, so a miss is pressed again only
# while the panel stays closed).
panel_open() { named_mapped "Prompt Search"; }
press_until_open() {
  panel_open && return 0
  /usr/bin/python3 "$here/press_keys.py"
  wait_until 3 panel_open
}
wait_until 90 press_until_open ||
  fail "Super+Alt+P did not open the panel; media keys: $(tail -5 "$bed/media-keys.log"); app: $(tail -5 "$bed/app.err")"
panel_closed() { ! panel_open; }
/usr/bin/python3 "$here/press_keys.py"
wait_until 30 panel_closed || fail "Super+Alt+P again did not close the panel"
kill -0 "$app_pid" || fail "Corvella ended"

timeout 60 "$CORVELLA_APP" gnome-shortcut remove >"$bed/remove.out" 2>"$bed/remove.err" ||
  fail "gnome-shortcut remove failed: $(cat "$bed/remove.err")"
listed=$(gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)
[[ $listed == "@as []" ]] || fail "custom-keybindings after remove is $listed"
echo "PASS: GNOME's custom shortcut set up by Corvella opens and closes the panel in GNOME Shell"
