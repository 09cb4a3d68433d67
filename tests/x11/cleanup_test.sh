#!/usr/bin/env bash
# The X11 tests' cleanup ends what the started processes left behind (as
# WebKit's helpers outlive the app) before it removes the temporary folder,
# so nothing writes into the folder while it goes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

folder=$x11_tmp
# A parent that exits at once, leaving a child that keeps writing into the folder.
spawn bash -c 'mkdir -p "$1/home"
  (while :; do echo x >"$1/home/file.$RANDOM"; sleep 0.01; done) &
  echo $! >"$1/child"' _ "$x11_tmp"
parent=$spawned
wait "$parent" || fail "the parent failed"
child=$(<"$x11_tmp/child")
# Running, not a zombie waiting for whoever adopted it.
running() { [[ $(ps -o stat= -p "$1" 2>/dev/null) == [^Z]* ]]; }
writing() { compgen -G "$x11_tmp/home/file.*"; }
wait_until 30 writing || fail "the child did not write"
running "$child" || fail "the child ended with its parent"

(x11_cleanup) || fail "the cleanup failed"
! running "$child" || fail "the child $child still runs after the cleanup"
[[ ! -e $folder ]] || fail "the folder is still there: $(find "$folder" | head)"
echo "x11 cleanup: ok"
