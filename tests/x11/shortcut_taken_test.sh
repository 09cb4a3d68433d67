#!/usr/bin/env bash
# Another client already holds Super+Alt+P: Corvella starts anyway, says
# which key is taken, and the settings window records another shortcut,
# which is grabbed at once, kept, and opens the panel.
set -euo pipefail
CORVELLA_APP=${1:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: shortcut_taken_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
spawn "$HELPER" grab >"$x11_tmp/grab.out" 2>&1
wait_until 20 grep -q grabbed "$x11_tmp/grab.out" || fail "the helper did not grab the shortcut"

start_app
settings_window() {
  local id
  for id in $(windows_named Settings); do
    [[ $(map_state "$id") == IsViewable ]] && { echo "$id"; return 0; }
  done
  return 1
}
wait_for_value settings 90 settings_window ||
  fail "the settings window did not come forward; stderr: $(cat "$x11_tmp/app.err")"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended although only its shortcut was taken"
grep -q "Super+Alt+P is held by another application. Choose another shortcut in Settings." "$x11_tmp/app.err" ||
  fail "no warning naming the key: $(cat "$x11_tmp/app.err")"

# Record Ctrl+Alt+K: click the shortcut button (right end of the second
# General row), then press the combination.
read -r x y w _ < <(geometry "$settings")
config="$XDG_CONFIG_HOME/app.corvella.desktop/shortcut.json"
recorded() { grep -q '"ctrl+alt+k"' "$config" 2>/dev/null; }
record() {
  xdotool mousemove $((x + w - 92)) $((y + 200)) click 1
  xdotool key --clearmodifiers ctrl+alt+k
  wait_until 5 recorded
}
# The page may still be settling under load: the click is tried again.
wait_until 60 record || fail "Ctrl+Alt+K was not recorded; stderr: $(cat "$x11_tmp/app.err")"

# The new combination is Corvella's now: it opens the panel.
panel_mapped() {
  local id
  for id in $(windows_named "Prompt Search"); do [[ $(map_state "$id") == IsViewable ]] && return 0; done
  return 1
}
press_until_shown() { xdotool key --clearmodifiers ctrl+alt+k; wait_until 5 panel_mapped; }
wait_until 60 press_until_shown || fail "Ctrl+Alt+K did not open the panel"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"

# Back to Super+Alt+P once the other program lets it go: Ctrl+Alt+K is
# released for others.
kill "$(pgrep -f "$HELPER grab" | head -n 1)"
settings_focused() { xdotool windowactivate "$settings" 2>/dev/null; [[ $(xdotool getwindowfocus) == "$settings" ]]; }
back_to_default() {
  settings_focused || return 1
  xdotool mousemove $((x + w - 92)) $((y + 200)) click 1
  xdotool key --clearmodifiers super+alt+p
  wait_until 5 grep -q '"super+alt+p"' "$config"
}
wait_until 60 back_to_default || fail "Super+Alt+P was not recorded back; stderr: $(cat "$x11_tmp/app.err")"
"$HELPER" grab ctrl+alt+k >"$x11_tmp/grab2.out" 2>&1 &
second=$!
wait_until 20 grep -q grabbed "$x11_tmp/grab2.out" || fail "Ctrl+Alt+K was not released: $(cat "$x11_tmp/grab2.out")"
kill "$second"
echo "x11 shortcut taken: ok"
