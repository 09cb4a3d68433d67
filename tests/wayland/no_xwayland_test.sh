#!/usr/bin/env bash
# A Wayland session without XWayland (WAYLAND_DISPLAY set, DISPLAY not):
# the app says what is missing and ends with status 101; neither set: the same status.
set -euo pipefail
CORVELLA_APP=${1:?usage: no_xwayland_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

status=0
env -u DISPLAY WAYLAND_DISPLAY=wayland-nowhere timeout 60 "$CORVELLA_APP" >"$wl_tmp/out" 2>&1 || status=$?
((status == 101)) || fail "status $status without XWayland, expected 101: $(cat "$wl_tmp/out")"
grep -q "offers no XWayland (DISPLAY is not set)" "$wl_tmp/out" || fail "no clear message: $(cat "$wl_tmp/out")"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$CORVELLA_APP" >"$wl_tmp/out" 2>&1 || status=$?
((status == 101)) || fail "status $status without any display, expected 101: $(cat "$wl_tmp/out")"
grep -q "DISPLAY is not set" "$wl_tmp/out" || fail "no clear message: $(cat "$wl_tmp/out")"
echo "PASS: no XWayland, status 101"
