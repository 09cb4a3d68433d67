#!/usr/bin/env bash
# The real application in KWin's Wayland session, where the app finds no data
# control (its WAYLAND_DISPLAY names no compositor, as a compositor without
# the global leaves it): a native Wayland client (wl-copy) owns the
# clipboard; the panel pastes a prompt into the native Wayland entry through
# the portal's keyboard. The app, an XWayland client, learns that the entry
# read the prompt through XWayland's clipboard bridge (KWin asks the X owner
# for the text when the entry does). KWin takes the clipboard from an X11
# client only while an X11 window is active, so with the native entry in
# front the app says it cannot put the user's content back and leaves the
# prompt there, readable, rather than a clipboard without a source.
set -euo pipefail
CORVELLA_APP=${1:?usage: clipboard_fallback_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
WL_APP_ENV=(WAYLAND_DISPLAY=corvella-no-compositor-$$)
body="Pasted through the bridge $$"
start_app_and_entry "$body"
wait_until 30 app_said "No data control for the clipboard" || fail "the app did not say it has no data control"

user_text="PREVIOUS-CLIP-$(printf '\xc3\xbc') $$"
wl-copy "$user_text" || fail "wl-copy could not take the clipboard"
wl_text() { timeout 5 wl-paste -n -t text/plain 2>/dev/null; }
text_is_the_users() { [[ $(wl_text) == "$user_text" ]]; }
wait_until 20 text_is_the_users || fail "wl-paste reads '$(wl_text)' before the paste, expected '$user_text'"

paste_zebra "x$body"
wait_until 10 panel_unmapped || fail "the panel stayed mapped after the paste"
# The log, not the clipboard, is watched until the restore's turn: a read of
# the prompt by wl-paste would count as the target's.
refusal="Cannot put the clipboard back after the paste (after the target read the paste): a native Wayland window is active, and the compositor offers no data control"
wait_until 10 app_said "$refusal" ||
  fail "the app did not see the entry's read through XWayland or did not say why the clipboard stays: $(grep -i clipboard "$wl_tmp/app.err")"
! app_said "The clipboard is back as before the paste" || fail "a restore was reported that KWin ignores"
prompt_stays() { [[ $(wl_text) == "$body" ]]; }
wait_until 10 prompt_stays || fail "after the paste wl-paste reads '$(wl_text)', expected the prompt '$body'"
echo "PASS: the entry's read arrives through XWayland; the prompt stays where KWin refuses the restore"
