#!/usr/bin/env bash
# A library file that is not a database: the real application shows its
# start-up dialog instead of exiting silently; "Start a New Library" keeps the
# old file aside, byte for byte, and the library window opens on a new one.
set -euo pipefail
CORVELLA_APP=${1:?usage: startup_dialog_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
folder="$x11_tmp/home/config/app.corvella.desktop"
mkdir -p "$folder"
head -c 4096 /dev/urandom >"$folder/lumenark.db"
cp "$folder/lumenark.db" "$x11_tmp/original.db"
start_app

dialog_shown() { [[ -n $(windows_named "Corvella cannot open its library") ]]; }
wait_until 60 dialog_shown || fail "no start-up dialog; stderr: $(cat "$x11_tmp/app.err")"
dialog=$(windows_named "Corvella cannot open its library" | head -n 1)
wait_until 30 bash -c "[[ \$(xwininfo -id $dialog | awk '/Map State:/ {print \$3}') == IsViewable ]]" ||
  fail "the dialog was not mapped (map state $(map_state "$dialog"); window manager $(pgrep -x openbox >/dev/null &&
    echo running || echo gone); windows: $(for id in $(xdotool search --all --pid "$app_pid" 2>/dev/null); do
    echo -n "$id '$(xdotool getwindowname "$id")' $(map_state "$id"); "; done))"
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
import -window "$dialog" "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/startup-dialog.png" 2>/dev/null || true
cmp -s "$folder/lumenark.db" "$x11_tmp/original.db" || fail "the file changed while the dialog was up"
grep -q "Failed to build the application: sql service: cannot open the database $folder/lumenark.db" "$x11_tmp/app.err" ||
  fail "no diagnostic line: $(cat "$x11_tmp/app.err")"

# Alt+N: "Start a New Library".
# Real key events (XTest) go to the focused window; GTK ignores sent ones.
dialog_focused() { [[ $(xdotool getwindowfocus) == "$dialog" ]] || { xdotool windowactivate "$dialog"; false; }; }
wait_until 30 dialog_focused || fail "the dialog did not take the focus"
xdotool key --clearmodifiers alt+n
wait_until 60 library_mapped || fail "the library window did not open after a new library; stderr: $(cat "$x11_tmp/app.err")"

aside=("$folder"/lumenark.db.damaged-*)
[[ ${#aside[@]} -eq 1 && -f ${aside[0]} ]] || fail "expected one set-aside file, found: $(ls "$folder")"
cmp -s "${aside[0]}" "$x11_tmp/original.db" || fail "the set-aside file is not the old file"
[[ $(head -c 15 "$folder/lumenark.db") == "SQLite format 3" ]] || fail "the new library is not a database"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
echo "x11 startup dialog: ok"
