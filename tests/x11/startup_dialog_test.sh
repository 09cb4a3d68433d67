#!/usr/bin/env bash
# A library file that is not a database: the real application shows its
# start-up dialog instead of exiting silently, in front of the window the user
# was typing into and with the focus. The end signals answer it as Quit does
# (status 101, the file untouched); "Start a New Library" keeps the old file
# aside, byte for byte, and the library window opens on a new one.
set -euo pipefail
CORVELLA_APP=${1:?usage: startup_dialog_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: startup_dialog_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
folder="$x11_tmp/home/config/app.corvella.desktop"
mkdir -p "$folder"
head -c 4096 /dev/urandom >"$folder/lumenark.db"
cp "$folder/lumenark.db" "$x11_tmp/original.db"
start_front_window "$HELPER"

# The dialog comes up before the loop runs: each end signal is a Quit.
for signal in TERM HUP INT; do
  start_app
  wait_for_library_dialog
  [[ $signal != TERM ]] || expect_dialog_in_front "the dialog before the loop"
  expect_dialog_quit_on "$signal" "$folder/lumenark.db" "$x11_tmp/original.db"
  [[ $(ls "$folder") == lumenark.db ]] || fail "files beside the library after SIG$signal: $(ls "$folder")"
done

start_app

wait_for_library_dialog
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
import -window "$dialog" "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/startup-dialog.png" 2>/dev/null || true
cmp -s "$folder/lumenark.db" "$x11_tmp/original.db" || fail "the file changed while the dialog was up"
grep -q "Failed to build the application: sql service: cannot open the database $folder/lumenark.db" "$x11_tmp/app.err" ||
  fail "no diagnostic line: $(cat "$x11_tmp/app.err")"

choose_new_library
wait_until 60 library_mapped || fail "the library window did not open after a new library; stderr: $(cat "$x11_tmp/app.err")"

aside=("$folder"/lumenark.db.damaged-*)
[[ ${#aside[@]} -eq 1 && -f ${aside[0]} ]] || fail "expected one set-aside file, found: $(ls "$folder")"
cmp -s "${aside[0]}" "$x11_tmp/original.db" || fail "the set-aside file is not the old file"
[[ $(head -c 15 "$folder/lumenark.db") == "SQLite format 3" ]] || fail "the new library is not a database"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
echo "x11 startup dialog: ok"
