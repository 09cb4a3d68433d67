#!/usr/bin/env bash
# Desktop figures of the real application under Xvfb and openbox: start-up
# (exec to the library page's first bridge call), the bridge round trip of
# 1,000 sequential store calls from the library page, of the whole prompt
# list, and the PSS of the process with its WebKit processes once all four
# pages are loaded; on a library of PROMPTS prompts (none by default). With
# prompts, also the library's own figures in its real window: a click on a
# row to the editor drawn with that prompt, and the frame rate while the
# whole list is scrolled from top to bottom (SCROLL_PX a frame, 300).
#   bench/desktop_bench.sh [build dir] [runs] [prompts]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
prompts=${3:-0}
source "$root/tests/x11/lib.sh"

start_desktop
export HOME="$x11_tmp/home"
export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
mkdir -p "$HOME"
if ((prompts > 0)); then
  "$root/bench/seed_library.sh" "$build" "$prompts"
  # The welcome card, once dismissed, stays away: it would cover the list timed here.
  timeout 120 "$build/tests/x11/corvella_webview_probe" storage-write lumenark-welcome-dismissed 1 >/dev/null
fi
# The first run creates the database and web storage; it is not counted.
timeout 120 "$build/tests/x11/corvella_webview_probe" bench 10 >/dev/null
for ((i = 1; i <= runs; i++)); do
  echo "== run $i"
  timeout 120 "$build/tests/x11/corvella_webview_probe" bench 1000
  if ((prompts > 0)); then
    timeout 300 "$build/tests/x11/corvella_webview_probe" editor 30
    timeout 300 "$build/tests/x11/corvella_webview_probe" scroll "${SCROLL_PX:-300}"
  fi
done
