#!/usr/bin/env bash
# The real application in KWin's Wayland session: a native Wayland client
# (wl-copy) owns the clipboard; the panel pastes a prompt into the native
# Wayland entry through the portal's keyboard; within a few seconds wl-paste
# reads the user's content again, a text and then an image/png byte for byte.
# The app, an XWayland client, learns of the entry's read through XWayland's
# clipboard bridge: KWin asks the X owner for the text when the entry does.
set -euo pipefail
CORVELLA_APP=${1:?usage: clipboard_restore_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
body="Pasted and given back $$"
start_app_and_entry "$body"

user_text="PREVIOUS-CLIP-$(printf '\xc3\xbc') $$"
wl-copy "$user_text" || fail "wl-copy could not take the clipboard"
text_is_the_users() { [[ $(wl-paste -n -t text/plain 2>/dev/null) == "$user_text" ]]; }
wait_until 20 text_is_the_users || fail "wl-paste reads '$(wl-paste -n 2>&1)' before the paste, expected '$user_text'"

paste_zebra "x$body"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
wait_until 10 text_is_the_users ||
  fail "after the paste wl-paste reads '$(wl-paste -n 2>&1)' ($(wl-paste -l 2>&1 | tr '\n' ' ')), expected '$user_text'"
wait_until 10 app_said "The clipboard is back as before the paste" || fail "the app did not report the restore"
restore_line=$(grep -F "The clipboard is back as before the paste" "$wl_tmp/app.err" | tail -n 1)
echo "restore: $restore_line"

# An image the user copied: the same bytes come back.
convert -size 4x3 xc:'#30a0ff' "$wl_tmp/user.png"
wl-copy --type image/png <"$wl_tmp/user.png" || fail "wl-copy could not take the clipboard with the image"
image_is_the_users() {
  wl-paste -t image/png >"$wl_tmp/back.png" 2>/dev/null && cmp -s "$wl_tmp/user.png" "$wl_tmp/back.png"
}
wait_until 20 image_is_the_users || fail "wl-paste does not read the image back before the paste"
restores_before=$(grep -cF "The clipboard is back as before the paste" "$wl_tmp/app.err")
paste_zebra "x$body$body"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the second paste"
restored_again() { (($(grep -cF "The clipboard is back as before the paste" "$wl_tmp/app.err") > restores_before)); }
wait_until 10 restored_again || fail "the app did not report the second restore"
wait_until 10 image_is_the_users ||
  fail "after the paste wl-paste offers $(wl-paste -l 2>&1 | tr '\n' ' ') and not the user's image"
echo "PASS: the clipboard comes back after a paste into a native Wayland entry"
