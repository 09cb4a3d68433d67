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
body="Pasted through the portal $$"
start_app_and_entry "$body"
paste_zebra "x$body"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
app_said "Ctrl+V keystroke posted" || fail "the paste was not reported"
app_said "Synthetic input (the desktop portal's keyboard) available: true" || fail "the paste did not name the portal's keyboard"
! app_said "Notice: Copied" || fail "a copy notice came with a paste that worked"
echo "PASS: shortcut and paste through the portal"
