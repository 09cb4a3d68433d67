#!/usr/bin/env bash
# The terminal's commands on a real desktop: `corvella copy` leaves the text
# on the clipboard after it exits and lets go when another program copies;
# commands run beside the running app on the same library.
set -euo pipefail
CORVELLA_APP=${1:?usage: cli_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home

# cli NAME ARGS...: one command, at most 60 s; stdout and stderr in $x11_tmp/NAME.{out,err}.
cli() {
  local name=$1
  shift
  timeout 60 "$CORVELLA_APP" "$@" >"$x11_tmp/$name.out" 2>"$x11_tmp/$name.err"
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
keeper_running() { pgrep -f -- "$CORVELLA_APP copy" >/dev/null; }
keeper_gone() { ! keeper_running; }

printf 'Summarise {{clipboard}} by {{date:%%Y}}{{cursor}}' |
  cli add add --title "From the terminal" --tag cli || fail "add failed: $(cat "$x11_tmp/add.err")"
[[ $(<"$x11_tmp/add.out") == "Added prompt 1" ]] || fail "add printed '$(cat "$x11_tmp/add.out")'"
# With no app running there is nobody to tell, and nothing to say about it.
[[ ! -s $x11_tmp/add.err ]] || fail "add said: $(cat "$x11_tmp/add.err")"

printf 'the release notes' | xclip -i -selection clipboard
wait_until 10 test "$(clipboard)" = "the release notes" || fail "xclip did not take the clipboard"
# Through a pipe: the command returns although its keeper outlives it.
timeout 60 "$CORVELLA_APP" copy 1 2>"$x11_tmp/copy.err" | cat >"$x11_tmp/copy.out" ||
  fail "copy failed: $(cat "$x11_tmp/copy.err")"
[[ $(<"$x11_tmp/copy.out") == 'Copied "From the terminal" to the clipboard' ]] || fail "copy printed '$(cat "$x11_tmp/copy.out")'"
expected="Summarise the release notes by $(date +%Y)"
[[ $(clipboard) == "$expected" ]] || fail "the clipboard holds '$(clipboard)', not '$expected'"
keeper_running || fail "no process keeps the copied text"
cli shown show 1 --json || fail "show failed: $(cat "$x11_tmp/shown.err")"
grep -q '"last_copied_at": "20' "$x11_tmp/shown.out" || fail "the copy was not stamped: $(cat "$x11_tmp/shown.out")"

# Another program copies: the keeper lets go and ends.
printf 'something else' | xclip -i -selection clipboard
wait_until 30 keeper_gone || fail "the clipboard keeper did not end when another program took the clipboard"
[[ $(clipboard) == "something else" ]] || fail "the clipboard holds '$(clipboard)'"

# A fill past the body limit: refused with its reason, the clipboard left as it was.
printf '{{clipboard}}%.0s' 1 2 3 4 5 | cli add_many add --title "Five times" || fail "add failed: $(cat "$x11_tmp/add_many.err")"
head -c 1048576 /dev/zero | tr '\0' c | xclip -i -selection clipboard
wait_until 10 test "$(clipboard | wc -c)" = 1048576 || fail "xclip did not take the clipboard"
if cli many copy 2; then fail "a 5 MiB fill was copied"; fi
expected_err="corvella: the filled text would be longer than 4 MiB (4194304 bytes), the limit of a prompt's body (the clipboard holds 1048576 bytes and the body uses {{clipboard}} 5 times); nothing was copied"
[[ $(<"$x11_tmp/many.err") == "$expected_err" ]] || fail "copy said '$(cat "$x11_tmp/many.err")'"
[[ $(clipboard | wc -c) == 1048576 ]] || fail "the clipboard lost its text"

# Beside the running app, on the same library.
spawn "$CORVELLA_APP" >"$x11_tmp/app.out" 2>"$x11_tmp/app.err"
app_pid=$spawned
wait_until 90 library_mapped || fail "the app mapped no library window; stderr: $(cat "$x11_tmp/app.err")"
for i in 1 2 3 4 5; do
  printf 'body %s' "$i" | cli "add$i" add --title "While running $i" --collection Busy ||
    fail "add beside the app failed: $(cat "$x11_tmp/add$i.err")"
done
# Each change reaches the running app, which lists the library again.
told() { (($(grep -c 'The library changed outside Corvella' "$x11_tmp/app.err") >= 5)); }
wait_until 30 told || fail "the app was not told of the adds: $(cat "$x11_tmp/app.err")"
cat "$x11_tmp"/add?.err | grep . && fail "an add beside the app complained"
cli listed list --collection Busy || fail "list failed: $(cat "$x11_tmp/listed.err")"
[[ $(wc -l <"$x11_tmp/listed.out") == 5 ]] || fail "list shows: $(cat "$x11_tmp/listed.out")"
cli exported export "$x11_tmp/library.json" || fail "export failed: $(cat "$x11_tmp/exported.err")"
cli imported import "$x11_tmp/library.json" || fail "import failed: $(cat "$x11_tmp/imported.err")"
grep -q '^Added 0, matched 7' "$x11_tmp/imported.out" || fail "a re-import added prompts: $(cat "$x11_tmp/imported.out")"
session_alive "$app_pid" || fail "the app ended: $(cat "$x11_tmp/app.err")"
! grep -qi 'database disk image is malformed\|corrupt' "$x11_tmp/app.err" || fail "the app saw a damaged library: $(cat "$x11_tmp/app.err")"
echo "cli: ok"
