#!/usr/bin/env bash
# The test bed itself: KWin's virtual session with XWayland, the portal with
# GlobalShortcuts and RemoteDesktop, and keys typed through the portal into
# a native Wayland entry. Run: bed_test.sh (no app needed).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_desktop
[[ $(portal_version GlobalShortcuts) -ge 1 ]] || fail "the portal offers no GlobalShortcuts"
[[ $(portal_version RemoteDesktop) -ge 1 ]] || fail "the portal offers no RemoteDesktop"
start_entry
keys text:bed1 || fail "the portal keyboard did not start"
wait_until 30 grep -qx bed1 "$wl_tmp/entry.txt" || fail "typed bed1, the entry holds '$(entry_text)'"
echo "PASS: wayland test bed"
