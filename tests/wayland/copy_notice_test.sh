#!/usr/bin/env bash
# A Wayland session whose portal offers neither GlobalShortcuts nor
# RemoteDesktop: the panel opens through `corvella --toggle-panel`, and
# Return copies the prompt and says "Copied — press Ctrl+V" instead of
# claiming a paste.
set -euo pipefail
CORVELLA_APP=${1:?usage: copy_notice_test.sh path/to/corvella}
export WL_PORTAL_BACKEND=none
source "$(dirname "$0")/lib.sh"

start_desktop
[[ -z $(portal_version RemoteDesktop) ]] || fail "the portal still offers RemoteDesktop"
start_app
wait_until 90 window_mapped Corvella || fail "the library window was not mapped"
panel=$(windows_named "Prompt Search")
[[ -n $panel ]] || fail "no Prompt Search window"

body="Copied for the keyboard $$"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
add_prompt_to "$db" 'Wayland zebra' "$body" || fail "could not add the prompt to the library at $db"

wait_until 60 app_said "The desktop portal does not hold the panel's shortcut" ||
  fail "the app did not tell that the portal lacks GlobalShortcuts"
wait_until 60 app_said "No keyboard control through the desktop portal" ||
  fail "the app did not tell that the portal lacks RemoteDesktop"

timeout 60 "$CORVELLA_APP" --toggle-panel >"$wl_tmp/toggle.out" 2>&1 || fail "--toggle-panel failed"
wait_until 30 panel_mapped || fail "--toggle-panel did not map the panel"
wait_until 30 panel_active || fail "the panel did not take the focus"
xdotool type --delay 20 zebra
copied() { [[ $(xclip -o -selection clipboard 2>/dev/null) == "$body" ]]; }
deadline=$((SECONDS + 60))
until app_said "Notice: Copied — press Ctrl+V"; do
  ((SECONDS < deadline)) || fail "no copy notice"
  if panel_mapped; then xdotool key Return; fi
  wait_until 10 app_said "Notice: Copied — press Ctrl+V" || true
done
wait_until 10 copied || fail "the clipboard holds '$(xclip -o -selection clipboard 2>&1)', expected '$body'"
! app_said "keystroke posted" || fail "a paste was reported that did not happen"
echo "PASS: copy and notice without the portal's keyboard"
