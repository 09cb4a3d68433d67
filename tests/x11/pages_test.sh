#!/usr/bin/env bash
# The pages come from the executable over corvella://: known paths with their
# MIME types, 404 for anything else, and nothing from the file system.
set -euo pipefail
PROBE=${1:?usage: pages_test.sh path/to/corvella_webview_probe}
source "$(dirname "$0")/lib.sh"

start_desktop
export HOME="$x11_tmp/home"
export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
mkdir -p "$HOME"

check() {
  local path=$1 expected_status=$2 expected_type=$3 answer
  run_session 120 "$PROBE" fetch "$path" >"$x11_tmp/answer" || fail "probe failed for $path"
  answer=$(<"$x11_tmp/answer")
  [[ $answer == *"\"status\":$expected_status"* ]] || fail "$path answered $answer, expected status $expected_status"
  [[ -z $expected_type || $answer == *"\"type\":\"$expected_type"* ]] || fail "$path answered $answer, expected $expected_type"
  [[ $answer == *'"url":"corvella://app/'* ]] || fail "$path was not served by the application: $answer"
}
check /index.html 200 "text/html"
check /settings.html 200 "text/html"
check /spotlight.html 200 "text/html"
check /no-such-page.html 404 ""
check /etc/passwd 404 ""
check "/../../../../etc/passwd" 404 ""
echo "x11 pages: ok"
