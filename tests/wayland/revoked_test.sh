#!/usr/bin/env bash
# Keyboard control the desktop takes back (the KDE backend closes the
# session, as a revoked permission does): the app says so, and the next
# paste asks for it again and pastes.
set -euo pipefail
CORVELLA_APP=${1:?usage: revoked_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app_and_entry B
paste_zebra xB
session=$(grep -o "portal started (session /[^)]*" "$wl_tmp/app.err" | head -n 1 | sed 's/.*session //') || true
[[ -n $session ]] || fail "the app did not name its keyboard session"
gdbus call --session -d org.freedesktop.impl.portal.desktop.kde -o "$session" \
  -m org.freedesktop.impl.portal.Session.Close >/dev/null || fail "the backend did not close $session"
wait_until 30 app_said "The desktop ended Corvella's keyboard control" || fail "the app did not tell the revocation"
paste_zebra xBB
starts=$(grep -c "Keyboard control through the desktop portal started" "$wl_tmp/app.err")
((starts == 2)) || fail "keyboard control started $starts times, expected 2 (asked again after the revocation)"
echo "PASS: a revoked keyboard is asked for again"
