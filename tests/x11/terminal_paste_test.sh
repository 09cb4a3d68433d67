#!/usr/bin/env bash
# The panel's paste reaches terminals: xterm through the PRIMARY selection
# and Shift+Insert, st with Ctrl+Shift+V, and an application whose window
# class the user listed in paste-keys.json gets the keys listed there.
set -euo pipefail
CORVELLA_APP=${1:?usage: terminal_paste_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: terminal_paste_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel

body="echo Pasted by Corvella $$"
add_prompt 'Terminal paste' "$body"

# A terminal whose shell writes what it is given, byte by byte, to a file.
terminal_reader() { printf 'stty -icanon -echo; exec cat > %q' "$1"; }
window_titled() { xdotool search --name "^$1\$" | head -n 1; }

: >"$x11_tmp/xterm.txt"
spawn xterm -T "XTerm Target" -e sh -c "$(terminal_reader "$x11_tmp/xterm.txt")" 2>"$x11_tmp/xterm.err"
wait_until 30 window_titled "XTerm Target" || fail "xterm did not map"
xterm_got_body() { grep -qF "$body" "$x11_tmp/xterm.txt"; }
paste_into "$(window_titled "XTerm Target")" xterm_got_body ||
  fail "xterm did not receive the prompt (got '$(cat "$x11_tmp/xterm.txt")'); stderr: $(cat "$x11_tmp/app.err")"
grep -q 'Shift+Insert keystroke posted' "$x11_tmp/app.err" || fail "xterm was not given Shift+Insert"
# The clipboard was empty before the paste, and is again once xterm has read it.
clipboard_empty() { ! xclip -selection clipboard -o >/dev/null 2>&1; }
wait_until 10 clipboard_empty || fail "the clipboard still holds '$(xclip -selection clipboard -o 2>&1)' after the paste"

: >"$x11_tmp/st.txt"
spawn stterm -t "St Target" -e sh -c "$(terminal_reader "$x11_tmp/st.txt")" 2>"$x11_tmp/st.err"
wait_until 30 window_titled "St Target" || fail "st did not map"
st_got_body() { grep -qF "$body" "$x11_tmp/st.txt"; }
paste_into "$(window_titled "St Target")" st_got_body ||
  fail "st did not receive the prompt (got '$(cat "$x11_tmp/st.txt")'); stderr: $(cat "$x11_tmp/app.err")"
grep -q 'Ctrl+Shift+V keystroke posted' "$x11_tmp/app.err" || fail "st was not given Ctrl+Shift+V"

# A class the user listed: its keys, read at the paste.
cat >"$XDG_CONFIG_HOME/app.corvella.desktop/paste-keys.json" <<'JSON'
{"applications": [{"window_class": "Corvella-key-target", "paste_keys": "ctrl+shift+v"}]}
JSON
spawn "$HELPER" keys >"$x11_tmp/keys.out" 2>"$x11_tmp/keys.err"
wait_until 30 window_titled "Key Target" || fail "the key target did not map"
got_listed_keys() { grep -q '^key: ' "$x11_tmp/keys.out"; }
paste_into "$(window_titled "Key Target")" got_listed_keys || fail "the key target got no keystroke"
[[ $(grep '^key: ' "$x11_tmp/keys.out" | head -n 1) == "key: ctrl+shift+v" ]] ||
  fail "the listed application got $(grep '^key: ' "$x11_tmp/keys.out" | head -n 1), expected ctrl+shift+v"
echo "x11 terminal paste: ok"
