#!/usr/bin/env bash
# The memory floor of WebKitGTK on this machine, under Xvfb and openbox as the
# other desktop benchmarks run: PSS of a program with WINDOWS windows of one
# line of text each (1 by default) and its WebKit processes. The app's PSS
# (bench/peer_bench.sh) is judged against this, not against zero.
#   bench/webkit_floor.sh [build dir] [windows]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
windows=${2:-1}
source "$root/tests/x11/lib.sh"
start_desktop
use_private_home
timeout 120 "$build/bench/corvella_webkit_floor" "$windows"
