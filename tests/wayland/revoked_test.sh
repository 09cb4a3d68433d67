#!/usr/bin/env bash
# Keyboard control the desktop takes back (the KDE backend closes the
# session, as a revoked permission does): the app says so, and the next
# paste asks for it again and pastes.
set -euo pipefail
CORVELLA_APP=${1:?usage: revoked_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app --hidden
panel_window() { windows_named "Prompt Search" | grep .; }
wait_until 90 panel_window || fail "no Prompt Search window"
panel=$(panel_window)
panel_mapped() { [[ $(map_state "$panel") == IsViewable ]]; }
panel_active() { [[ $(xdotool getactivewindow) == "$panel" ]]; }
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
wait_until 30 test -f "$db" || fail "no database at $db"
sqlite3 "$db" "INSERT INTO prompts (title, body) VALUES ('Wayland zebra', 'B');"
wait_until 60 app_said "The panel's shortcut comes from the desktop portal" ||
  fail "the portal did not take the panel's shortcut"
start_entry
keys text:x || fail "the portal keyboard did not type"
wait_until 30 grep -qx x "$wl_tmp/entry.txt" || fail "the entry did not take the focus: '$(entry_text)'"

entry_is() { [[ $(entry_text) == "$1" ]]; }

# paste_once TEXT: the shortcut, the query, Return until the entry holds TEXT.
paste_once() {
  local want=$1
  keys 125+56+25 || fail "the portal keyboard did not press Super+Alt+P"
  wait_until 30 panel_mapped || fail "Super+Alt+P did not map the panel"
  wait_until 30 panel_active || fail "the panel did not take the focus"
  keys text:zebra || fail "the portal keyboard did not type the query"
  local deadline=$((SECONDS + 60))
  until entry_is "$want"; do
    ((SECONDS < deadline)) || fail "the entry holds '$(entry_text)', expected '$want'"
    if panel_mapped; then keys 28 || fail "the portal keyboard did not press Return"; fi
    wait_until 10 entry_is "$want" || true
  done
}
paste_once xB
session=$(grep -o "portal started (session /[^)]*" "$wl_tmp/app.err" | head -n 1 | sed 's/.*session //')
[[ -n $session ]] || fail "the app did not name its keyboard session"
gdbus call --session -d org.freedesktop.impl.portal.desktop.kde -o "$session" \
  -m org.freedesktop.impl.portal.Session.Close >/dev/null || fail "the backend did not close $session"
wait_until 30 app_said "The desktop ended Corvella's keyboard control" || fail "the app did not tell the revocation"
paste_once xBB
starts=$(grep -c "Keyboard control through the desktop portal started" "$wl_tmp/app.err")
((starts == 2)) || fail "keyboard control started $starts times, expected 2 (asked again after the revocation)"
echo "PASS: a revoked keyboard is asked for again"
