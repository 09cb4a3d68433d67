#!/usr/bin/env bash
# The real application in KWin's Wayland session: a native Wayland client owns
# the clipboard with a text and a PNG image; the panel pastes a prompt into the
# native Wayland entry through the portal's keyboard. The app, an XWayland
# client, offers the prompt and learns of the entry's read through the
# compositor's data control (the source's send), then gives the clipboard back
# as it was: wl-paste reads the user's text byte for byte and the image. A
# second paste with an empty clipboard leaves it empty; a third, into an X11
# (XWayland) entry with wl-copy's text on the clipboard, gives that back too.
set -euo pipefail
usage="usage: clipboard_restore_test.sh path/to/corvella path/to/corvella_wl_clip_owner path/to/corvella_x11_helper"
CORVELLA_APP=${1:?$usage}
CLIP_OWNER=${2:?$usage}
X11_HELPER=${3:?$usage}
source "$(dirname "$0")/lib.sh"

start_desktop
wayland-info | grep -q "'zwlr_data_control_manager_v1'" ||
  fail "the test bed's compositor offers no zwlr_data_control_manager_v1: $(wayland-info 2>&1 | grep -c interface) globals"
body="Pasted through data control $$"
start_app_and_entry "$body"
# The app binds the data control as it starts; the checks below say whether it was used.
wait_until 30 app_said "through the compositor's data control" || echo "the app has not said it binds the data control"

user_text="PREVIOUS-CLIP-$(printf '\xc3\xbc') $$"
convert -size 7x5 xc:'#2a6fdb' "$wl_tmp/user.png" || fail "ImageMagick made no image"
spawn "$CLIP_OWNER" "$user_text" "$wl_tmp/user.png" >"$wl_tmp/clip-owner.log" 2>&1
wait_until 20 grep -qx owned "$wl_tmp/clip-owner.log" || fail "the clipboard owner did not take the clipboard"
wl_text() { timeout 5 wl-paste -n -t text/plain 2>/dev/null; }
text_is_the_users() { [[ $(wl_text) == "$user_text" ]]; }
wait_until 20 text_is_the_users || fail "wl-paste reads '$(wl_text)' before the paste, expected '$user_text'"

paste_zebra "x$body"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
# The log, not the clipboard, is watched until the restore's turn: a read of
# the prompt by wl-paste would count as the target's.
wait_until 15 app_said "The clipboard is back as before the paste, 6 forms (after the target read the paste)" ||
  fail "the clipboard was not put back after the entry's read: $(grep -i clipboard "$wl_tmp/app.err")"
! app_said "Cannot put the clipboard back" || fail "the app could not put the clipboard back"
[[ $(wl_text) == "$user_text" ]] || fail "after the paste wl-paste reads '$(wl_text)', expected '$user_text'"
timeout 5 wl-paste -n -t 'text/plain;charset=utf-8' >"$wl_tmp/back.txt" || fail "wl-paste read no UTF-8 text"
printf '%s' "$user_text" | cmp -s - "$wl_tmp/back.txt" || fail "the text came back changed: $(od -c "$wl_tmp/back.txt" | head -3)"
timeout 5 wl-paste -t image/png >"$wl_tmp/back.png" || fail "wl-paste read no image/png after the paste"
cmp -s "$wl_tmp/user.png" "$wl_tmp/back.png" ||
  fail "the image came back changed ($(stat -c %s "$wl_tmp/back.png") bytes, expected $(stat -c %s "$wl_tmp/user.png"))"
timeout 5 wl-paste -l >"$wl_tmp/types.txt" || fail "wl-paste lists no types"
! grep -q 'x-kde-passwordManagerHint\|x-copyq-hidden' "$wl_tmp/types.txt" ||
  fail "the user's content came back with the prompt's marks: $(tr '\n' ' ' <"$wl_tmp/types.txt")"
echo "the clipboard's text and image are back after the first paste"

# An empty clipboard stays empty.
wl-copy --clear || fail "wl-copy could not clear the clipboard"
clipboard_empty() { ! timeout 5 wl-paste -l >/dev/null 2>&1; }
wait_until 20 clipboard_empty || fail "the clipboard still offers $(wl-paste -l | tr '\n' ' ')"
paste_zebra "x$body$body"
wait_until 15 app_said "The clipboard is empty again, as before the paste (after the target read the paste)" ||
  fail "the empty clipboard was not left empty: $(grep -i clipboard "$wl_tmp/app.err" | tail -n 3)"
clipboard_empty || fail "after the paste the clipboard offers $(wl-paste -l | tr '\n' ' ')"
echo "an empty clipboard stays empty after the second paste"

# An X11 window as the target: KWin's XWayland bridge asks the data control
# source for the text when the X entry reads it.
wl-copy "$user_text" || fail "wl-copy could not take the clipboard"
wait_until 20 text_is_the_users || fail "wl-paste reads '$(wl_text)' after wl-copy, expected '$user_text'"
spawn env GDK_BACKEND=x11 "$X11_HELPER" entry >"$wl_tmp/x-entry.out" 2>"$wl_tmp/x-entry.log"
x_entry_is() { [[ $(tail -n 1 "$wl_tmp/x-entry.out" 2>/dev/null) == "text: $1" ]]; }
x_entry_window() { xdotool search --name '^Paste Target$' 2>/dev/null | head -n 1; }
wait_for_value x_entry 60 x_entry_window || fail "the X11 entry did not map"
keys text:y || fail "the portal keyboard did not type"
wait_until 30 x_entry_is y || fail "the X11 entry did not take the focus: '$(tail -n 1 "$wl_tmp/x-entry.out")'"
paste_zebra "y$body" x_entry_is
wait_until 15 app_said "The clipboard is back as before the paste, 5 forms (after the target read the paste)" ||
  fail "the clipboard was not put back after the X11 entry's read: $(grep -i clipboard "$wl_tmp/app.err" | tail -n 3)"
timeout 5 wl-paste -n -t 'text/plain;charset=utf-8' >"$wl_tmp/back.txt" || fail "wl-paste read no UTF-8 text"
printf '%s' "$user_text" | cmp -s - "$wl_tmp/back.txt" || fail "after the X11 paste wl-paste reads '$(cat "$wl_tmp/back.txt")'"
echo "PASS: the targets' reads come through the data control's send; text and image are back, an empty clipboard stays empty"
