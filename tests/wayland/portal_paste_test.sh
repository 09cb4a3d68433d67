#!/usr/bin/env bash
# The real application in KWin's virtual Wayland session: the shortcut,
# pressed through the portal's keyboard, reaches the app through the
# portal's GlobalShortcuts and maps the panel (an XWayland window); a query
# and Return paste the prompt into a native Wayland entry through the
# portal's RemoteDesktop keyboard. WL_SCREENSHOT=FILE keeps a screenshot of
# the panel over the entry.
set -euo pipefail
CORVELLA_APP=${1:?usage: portal_paste_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
# Hidden: only the panel comes up, over the native window.
start_app --hidden
panel_window() { windows_named "Prompt Search" | grep .; }
wait_until 90 panel_window || fail "no Prompt Search window"
panel=$(panel_window)
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_unmapped() { [[ $(map_state "$panel") != IsViewable ]]; }

body="Pasted through the portal $$"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
wait_until 30 test -f "$db" || fail "no database at $db"
sqlite3 "$db" "INSERT INTO prompts (title, body) VALUES ('Wayland zebra', '$body');"

wait_until 60 app_said "The panel's shortcut comes from the desktop portal" ||
  fail "the portal did not take the panel's shortcut"

# The native entry has the focus: what it types proves it.
start_entry
keys text:x || fail "the portal keyboard did not type"
wait_until 30 grep -qx x "$wl_tmp/entry.txt" || fail "the entry did not take the focus: '$(entry_text)'"

keys 125+56+25 || fail "the portal keyboard did not press Super+Alt+P"
wait_until 30 panel_mapped || fail "Super+Alt+P through the portal did not map the panel"
panel_active() { [[ $(xdotool getactivewindow) == "$panel" ]]; }
wait_until 30 panel_active || fail "the panel did not take the focus"
keys text:zebra || fail "the portal keyboard did not type the query"
if [[ -n ${WL_SCREENSHOT:-} ]]; then
  spectacle -b -n -o "$WL_SCREENSHOT" >"$wl_tmp/spectacle.log" 2>&1 || true
  wait_until 30 test -s "$WL_SCREENSHOT" || fail "spectacle saved no screenshot"
fi
pasted() { [[ $(entry_text) == "x$body" ]]; }
# Return again only while the panel stays up: a list not drawn yet ignores it.
deadline=$((SECONDS + 60))
until pasted; do
  ((SECONDS < deadline)) || fail "the entry holds '$(entry_text)', expected 'x$body'"
  if panel_mapped; then keys 28 || fail "the portal keyboard did not press Return"; fi
  wait_until 10 pasted || true
done
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
app_said "Ctrl+V keystroke posted" || fail "the paste was not reported"
! app_said "Notice: Copied" || fail "a copy notice came with a paste that worked"
echo "PASS: shortcut and paste through the portal"
