#!/usr/bin/env bash
# SIGTERM (what the session manager sends at logout) ends Corvella through
# its quit path: an edit still waiting for its debounced save in the library
# editor is in the database afterwards, and the exit status is 0.
set -euo pipefail
CORVELLA_APP=${1:?usage: end_signal_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app
wait_until 90 library_mapped || fail "no library window; stderr: $(cat "$x11_tmp/app.err")"
db="$XDG_CONFIG_HOME/app.corvella.desktop/lumenark.db"
title="Signal $RANDOM"
titles() { sqlite3 -cmd '.timeout 5000' "$db" 'SELECT title FROM prompts ORDER BY id'; }
has_title() { [[ $(titles) == *"$1"* ]]; }

# A new prompt from a second start: the form has the focus in its title.
run_session 60 "$CORVELLA_APP" --new-prompt 2>"$x11_tmp/new.err" || fail "--new-prompt failed: $(cat "$x11_tmp/new.err")"
typed_title() {
  xdotool type --delay 20 "$title"
  # Create sits two steps before the title.
  xdotool key shift+Tab shift+Tab Return
}
# The page may still be loading its form: type again until a prompt is made.
deadline=$((SECONDS + 60))
until has_title "$title"; do
  ((SECONDS < deadline)) || fail "no prompt was created from the --new-prompt form (titles: $(titles))"
  typed_title
  wait_until 5 has_title "$title" || true
done

# The first start's welcome card covers the editor: its "Get Started" button
# sits 298 pixels below the middle of the window.
read -r wx wy ww wh < <(geometry "$(library_window)")
xdotool mousemove $((wx + ww / 2)) $((wy + wh / 2 + 298)) click 1
# The prompt is open in the editor: its title field sits at the top of the
# detail column (the window's minimum width keeps it there).
overlay_gone() {
  # The dimmed overlay darkens the sidebar's background.
  local r
  r=$(screen_pixel $((wx + 120)) $((wy + 400)) | cut -d, -f1)
  ((r > 200))
}
wait_until 30 overlay_gone || fail "the welcome card did not close (pixel $(screen_pixel $((wx + 120)) $((wy + 400))))"
# The signal must come once the page has the keys (they can still be on
# their way from the X server): the field is watched until they are drawn.
# A blinking caret changes far fewer pixels than the three letters.
field() { import -window root -crop "130x40+$((wx + 560))+$((wy + 22))" "$x11_tmp/$1.png" 2>/dev/null; }
drawn() { field after && changed_by before after 80; }
# changed_by FROM TO PIXELS: more than PIXELS differ between the two captures.
changed_by() {
  local changed
  changed=$(compare -metric AE "$x11_tmp/$1.png" "$x11_tmp/$2.png" null: 2>&1 || true)
  ((${changed%%.*} > $3))
}
# Focused, the field takes another background: the click is in once that is drawn.
field unfocused
focus_drawn() { field focused && changed_by unfocused focused 1000; }
xdotool mousemove $((wx + 617)) $((wy + 42)) click 1
wait_until 30 focus_drawn || fail "the title field did not take the focus"
xdotool key End
field before
xdotool type --delay 10 "WWW"
wait_until 30 drawn || fail "the typed letters were never drawn in the title field"
kill -TERM "$app_pid"
has_title "${title}W" && echo "note: the debounced save came before the signal" >&2
expect_quit_on_sigterm "the end signal"
has_title "${title}W" || fail "the pending edit was lost: titles $(titles)"
echo "x11 end signal: ok"
