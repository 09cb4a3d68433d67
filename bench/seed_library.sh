#!/usr/bin/env bash
# Fills the library database the application opens under $XDG_CONFIG_HOME (or
# $HOME/.config) with N prompts, written by the test harness's seeding, so the
# desktop benchmarks can run the real application on a large library.
#   bench/seed_library.sh BUILD_DIR N
set -euo pipefail
build=$1
count=$2
config=${XDG_CONFIG_HOME:-$HOME/.config}
target="$config/app.corvella.desktop"
seed_home=$(mktemp -d /tmp/corvella-seed.XXXXXX)
trap 'rm -rf "$seed_home"' EXIT
fifo="$seed_home/out"
mkfifo "$fifo"
"$build/tests/harness/corvella-harness" --home "$seed_home" --seed-prompts "$count" >"$fifo" 2>"$seed_home/err" &
harness=$!
# It listens once the prompts are in; then it may end (closing the database).
if ! read -r -t 600 line <"$fifo" || [[ $line != listening* ]]; then
  kill "$harness" 2>/dev/null || true
  echo "the harness did not seed the library: $(cat "$seed_home/err")" >&2
  exit 1
fi
kill -TERM "$harness"
wait "$harness" || true
db=$(find "$seed_home" -name lumenark.db | head -n 1)
[[ -n $db ]] || { echo "the harness left no lumenark.db in $seed_home" >&2; exit 1; }
mkdir -p "$target"
rm -f "$target"/lumenark.db*
cp "$db" "$target/lumenark.db"
echo "seeded $count prompts into $target/lumenark.db"
