#!/usr/bin/env bash
# A portal that offers GlobalShortcuts and RemoteDesktop but never answers a
# request: the panel still opens at once (the main thread never waits on the
# portal), Return copies and tells after the keyboard's time box, and the
# shortcut falls back to the X11 grab after its own.
set -euo pipefail
CORVELLA_APP=${1:?usage: stuck_portal_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_kwin
spawn /usr/bin/python3 "$wl_here/stuck_portal.py" >"$wl_tmp/stuck-portal.log" 2>&1
wait_until 60 bus_name_owned org.freedesktop.portal.Desktop || fail "the stuck portal did not take its name"
start_app --hidden
wait_for_panel_window

body="Copied past a stuck portal $$"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
add_prompt_to "$db" 'Wayland zebra' "$body" || fail "could not add the prompt to the library at $db"

stub_holds() { grep -q "held $1" "$wl_tmp/stuck-portal.log"; }
wait_until 60 stub_holds "org.freedesktop.portal.GlobalShortcuts CreateSession" || fail "the app never asked the portal"
# The portal holds the request: the app answers anyway.
timeout 60 "$CORVELLA_APP" --toggle-panel >"$wl_tmp/toggle.out" 2>&1 || fail "--toggle-panel failed"
wait_until 20 panel_mapped || fail "the panel did not map while the portal held a request"
wait_until 30 panel_active || fail "the panel did not take the focus"
xdotool type --delay 20 zebra
deadline=$((SECONDS + 30))
until app_said "Clipboard written"; do
  ((SECONDS < deadline)) || fail "Return did not reach the panel"
  if panel_mapped; then xdotool key Return; fi
  wait_until 5 app_said "Clipboard written" || true
done
wait_until 60 app_said "Notice: Copied — press Ctrl+V" || fail "no copy notice after the keyboard's time box"
app_said "RemoteDesktop.CreateSession" || fail "the notice came without the portal's reason"
! app_said "keystroke posted" || fail "a paste was reported that did not happen"
# The session's clipboard is the compositor's (Corvella sets it through data
# control); X11's CLIPBOARD mirrors it only while an X11 window is active.
wl_text() { timeout 5 wl-paste -n 2>/dev/null; }
clipboard_holds_prompt() { [[ $(wl_text) == "$body" ]]; }
wait_until 10 clipboard_holds_prompt || fail "the clipboard does not hold the prompt: wl-paste reads '$(wl_text)'"
wait_until 60 app_said "The desktop portal does not hold the panel's shortcut" ||
  fail "the shortcut did not fall back after the portal's time box"
echo "PASS: a stuck portal never freezes the app"
