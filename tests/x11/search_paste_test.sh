#!/usr/bin/env bash
# The real application under Xvfb: a fuzzy search typed into the panel, then
# Return, puts the prompt a person meant into the window in front, and the
# use is recorded with the search it was picked for.
set -euo pipefail
CORVELLA_APP=${1:?usage: search_paste_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: search_paste_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/paste_lib.sh"

start_app_with_panel
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
meant="Thanks for the meeting $$"
add_prompt 'Follow-up email' "$meant"
# Newer, so first in the panel before the search: a Return that came too
# early would paste it. It has an "f" but no "l".
add_prompt 'Friday status' "Status $$"

start_entry_target
xdotool windowactivate --sync "$target"
active_is_target() { [[ $(xdotool getactivewindow) == "$target" ]]; }
wait_until 20 active_is_target || fail "the paste target did not take the focus"
xdotool key super+alt+p
wait_until 30 panel_mapped || fail "the shortcut did not map the panel"
wait_until 20 panel_has_focus || fail "the panel did not take the focus"

# The colours in a strip across a result row's title (the first row at y 85
# to 125, the second 44 px below): one or two when the row is empty.
row_colours() { import -window "$panel" -crop "560x24+40+$1" -format %k info: 2>/dev/null || echo 0; }
row_drawn() { (($(row_colours "$1") > 4)); }
row_empty() { (($(row_colours "$1") <= 2)); }
two_rows() { row_drawn 93 && row_drawn 137; }
wait_until 30 two_rows || fail "the panel did not list both prompts"
xdotool type --delay 60 'fllw'
one_row() { row_drawn 93 && row_empty 137; }
wait_until 30 one_row || fail "the panel did not narrow to one row for the search"
[[ -n ${CORVELLA_SHOT_DIR:-} ]] && import -window "$panel" "$CORVELLA_SHOT_DIR/search_panel.png"

got_meant() { target_says "$meant"; }
pasted() {
  xdotool key Return
  wait_until 5 got_meant
}
wait_until 40 pasted ||
  fail "the target did not receive the prompt meant; target: $(cat "$x11_tmp/target.out"); stderr: $(cat "$x11_tmp/app.err")"
target_says "Status $$" && fail "the newer prompt was pasted too"
recorded() {
  [[ $(sqlite3 -cmd '.timeout 5000' "$db" "SELECT p.title FROM search_picks s JOIN prompts p ON p.id = s.prompt_id WHERE s.search = 'fllw'") == 'Follow-up email' ]]
}
wait_until 20 recorded || fail "the pick for 'fllw' was not recorded"
echo "x11 search and paste: ok"
