#!/usr/bin/env bash
# A paste gives the user's clipboard back: another client owns the clipboard
# with a text and an image/png; the panel pastes a prompt into a GTK entry and
# into xterm byte for byte, and within a few seconds the clipboard offers the
# original text and image again (xterm's PRIMARY likewise). With the setting
# off, the prompt stays on the clipboard.
set -euo pipefail
CORVELLA_APP=${1:?usage: clipboard_restore_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: clipboard_restore_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel

body="Prompt f$(printf '\xc3\xbc')r Corvella $$ \$HOME 'quoted'"
add_prompt 'Restore paste' "$body"

# A small PNG of its own, with bytes any text handling would break.
convert -size 3x2 xc:'#ff0080' "$x11_tmp/user.png"
user_text="PREVIOUS-CLIP-$(printf '\xc3\xbc') $$"
own_clipboard() {
  : >"$x11_tmp/owner.out"
  spawn "$HELPER" own clipboard "$user_text" "$x11_tmp/user.png" >"$x11_tmp/owner.out" 2>"$x11_tmp/owner.err"
  owner_says() { grep -qx "$1" "$x11_tmp/owner.out"; }
  wait_until 20 owner_says owned || fail "the helper did not take the clipboard: $(cat "$x11_tmp/owner.err")"
}
clipboard_text() { xclip -selection clipboard -o -t UTF8_STRING 2>/dev/null; }
# The user's text and image, byte for byte, from whoever owns the clipboard now.
clipboard_is_the_users() {
  [[ $(clipboard_text) == "$user_text" ]] || return 1
  xclip -selection clipboard -o -t image/png >"$x11_tmp/back.png" 2>/dev/null || return 1
  cmp -s "$x11_tmp/user.png" "$x11_tmp/back.png"
}
# After a paste the helper has lost the clipboard: what comes back is
# Corvella's copy. The log is watched, not the clipboard: every read of the
# prompt (a poll's too) would count as the target's and put the restore off.
restores() { grep -c 'The clipboard is back as before the paste' "$x11_tmp/app.err" || true; }
check_restored() {
  local what=$1 before=$2
  restored_again() { (($(restores) > before)); }
  wait_until 10 restored_again || fail "$what: no restore within 10 s; stderr: $(tail -n 20 "$x11_tmp/app.err")"
  grep 'The clipboard is back as before the paste' "$x11_tmp/app.err" | tail -n 1 |
    grep -qF '3 forms (after the target read the paste)' ||
    fail "$what: the restore did not follow the target's read: $(grep -i clipboard "$x11_tmp/app.err" | tail -n 3)"
  clipboard_is_the_users ||
    fail "$what: the clipboard holds '$(clipboard_text)' ($(xclip -selection clipboard -o -t TARGETS 2>&1 | tr '\n' ' ')), not the user's text and image"
  grep -qx lost "$x11_tmp/owner.out" || fail "$what: the helper still owns the clipboard, so nothing was restored"
}

# Into a GTK entry.
own_clipboard
clipboard_is_the_users || fail "the helper's clipboard does not read back as written"
start_entry_target
got_body() { target_says "$body"; }
before=$(restores)
paste_into "$target" got_body ||
  fail "the entry did not receive the prompt; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
[[ $(grep '^text: ' "$x11_tmp/target.out" | tail -n 1) == "text: $body" ]] ||
  fail "the entry holds '$(grep '^text: ' "$x11_tmp/target.out" | tail -n 1)', expected 'text: $body'"
check_restored "GTK entry" "$before"

# Into xterm: Shift+Insert pastes PRIMARY, which goes back too.
own_clipboard
primary_text="selected in xterm $$"
printf '%s' "$primary_text" | xclip -selection primary -i
primary_is_back() { [[ $(xclip -selection primary -o 2>/dev/null) == "$primary_text" ]]; }
terminal_reader() { printf 'stty -icanon -echo; exec cat > %q' "$1"; }
window_titled() { xdotool search --name "^$1\$" | head -n 1; }
: >"$x11_tmp/xterm.txt"
spawn xterm -u8 -T "XTerm Target" -e sh -c "$(terminal_reader "$x11_tmp/xterm.txt")" 2>"$x11_tmp/xterm.err"
wait_until 30 window_titled "XTerm Target" || fail "xterm did not map"
before=$(restores)
xterm_got_body() { [[ $(cat "$x11_tmp/xterm.txt") == "$body" ]]; }
paste_into "$(window_titled "XTerm Target")" xterm_got_body ||
  fail "xterm holds '$(cat "$x11_tmp/xterm.txt")', expected '$body'; stderr: $(cat "$x11_tmp/app.err")"
grep -q 'Shift+Insert keystroke posted' "$x11_tmp/app.err" || fail "xterm was not given Shift+Insert"
check_restored "xterm" "$before"
primary_is_back || fail "PRIMARY holds '$(xclip -selection primary -o 2>&1)', expected '$primary_text'"

# The setting off: the prompt stays on the clipboard, as before this feature.
printf '{"restore_after_paste": false}\n' >"$XDG_CONFIG_HOME/app.corvella.desktop/clipboard.json"
own_clipboard
: >"$x11_tmp/target.out"
xdotool search --name '^Paste Target$' | head -n 1 | xargs -r xdotool windowactivate --sync
xdotool key ctrl+a BackSpace
emptied() { grep -qx 'text: ' "$x11_tmp/target.out"; }
wait_until 10 emptied || fail "the entry was not emptied"
paste_into "$target" got_body || fail "the entry did not receive the prompt with the setting off"
prompt_stays() { [[ $(clipboard_text) == "$body" ]]; }
wait_until 10 prompt_stays || fail "with the setting off the clipboard holds '$(clipboard_text)', not the prompt"
echo "x11 clipboard restore: ok"
