#!/usr/bin/env bash
# Damage in a library whose schema is current is found by the check the
# database worker runs beside the windows' start: the real application hides
# its windows and shows the start-up dialog, in front and with the focus.
# SIGTERM answers it as Quit does (status 101, the file untouched); "Start a
# New Library" keeps the damaged file aside, byte for byte, and starts again
# (same process id, after an exec) with the library window on a new library.
set -euo pipefail
CORVELLA_APP=${1:?usage: startup_damage_test.sh path/to/corvella path/to/x11_helper}
HELPER=${2:?usage: startup_damage_test.sh path/to/corvella path/to/x11_helper}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home
folder="$XDG_CONFIG_HOME/app.corvella.desktop"
for i in 1 2 3; do
  printf 'Body %s' "$i" | "$CORVELLA_APP" add --title "Prompt $i" >/dev/null
done
db="$folder/lumenark.db"
root=$(sqlite3 "$db" "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'prompts'")
page=$(sqlite3 "$db" "PRAGMA page_size")
[[ -z $(ls "$folder" | grep -v -x -e lumenark.db -e backups) ]] || fail "unexpected files: $(ls "$folder")"
head -c "$page" /dev/zero | tr '\0' 'Z' | dd of="$db" bs="$page" seek=$((root - 1)) conv=notrunc status=none
cp "$db" "$x11_tmp/damaged.db"
start_front_window "$HELPER"

# The dialog comes up after the loop ended: SIGTERM is a Quit there too.
start_app
wait_for_library_dialog
expect_dialog_in_front "the dialog after the loop"
expect_dialog_quit_on TERM "$db" "$x11_tmp/damaged.db"
[[ -z $(ls "$folder" | grep -v -x -e lumenark.db -e backups) ]] || fail "files beside the library after SIGTERM: $(ls "$folder")"

start_app

wait_for_library_dialog
! library_mapped || fail "the library window is still shown beside the dialog: $(app_windows)"
grep -q "Failed to check the library: " "$x11_tmp/app.err" ||
  fail "no diagnostic line: $(cat "$x11_tmp/app.err")"
cmp -s "$db" "$x11_tmp/damaged.db" || fail "the file changed while the dialog was up"
[[ ! -e $folder/backups ]] || [[ -z $(ls "$folder/backups" | grep daily) ]] || fail "a damaged file was backed up"

choose_new_library
wait_until 60 library_mapped || fail "the library window did not open after a new library; stderr: $(cat "$x11_tmp/app.err")"

aside=("$folder"/lumenark.db.damaged-*)
[[ ${#aside[@]} -eq 1 && -f ${aside[0]} ]] || fail "expected one set-aside file, found: $(ls "$folder")"
cmp -s "${aside[0]}" "$x11_tmp/damaged.db" || fail "the set-aside file is not the damaged file"
[[ $(sqlite3 "$db" "SELECT COUNT(*) FROM prompts") == 0 ]] || fail "the new library is not an empty library"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
echo "x11 startup damage: ok"
