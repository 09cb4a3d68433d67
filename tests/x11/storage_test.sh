#!/usr/bin/env bash
# Web storage is shared by every window and persists: a value the library page
# writes is read by the settings page, and after a restart by the popover page.
set -euo pipefail
PROBE=${1:?usage: storage_test.sh path/to/corvella_webview_probe}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home

value="theme:dark ✓ $RANDOM"
# Each run ends with every process it started before the next one begins.
run_session 120 "$PROBE" storage-write lumenark-probe "$value" >"$x11_tmp/first" || fail "the first run failed"
read_back=$(<"$x11_tmp/first")
[[ $read_back == "\"$value\"" ]] || fail "settings page read $read_back, expected \"$value\""

run_session 120 "$PROBE" storage-read lumenark-probe >"$x11_tmp/second" || fail "the second run failed"
after_restart=$(<"$x11_tmp/second")
[[ $after_restart == "\"$value\"" ]] || fail "after a restart the popover read $after_restart"
echo "x11 web storage: ok"
