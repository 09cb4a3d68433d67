#!/usr/bin/env bash
# The web process ends with no word from WebKit (as when its network process
# has it ended): the app sees its pages reset, loads each once again, and
# every page answers again.
set -euo pipefail
PROBE=${1:?usage: silent_end_test.sh path/to/corvella_webview_probe}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home

run_session 180 "$PROBE" silent-end >"$x11_tmp/out" 2>"$x11_tmp/err" ||
  fail "the pages did not come back: $(cat "$x11_tmp/out" "$x11_tmp/err")"
# Under load WebKit itself may end the process while the pages first load
# (the app loads them again then too): only what follows the probe's end counts.
after_end=$(sed -n '/^probe: ending the web process$/,$p' "$x11_tmp/err")
[[ -n $after_end ]] || fail "the probe never ended the web process: $(cat "$x11_tmp/err")"
for label in main popover settings spotlight; do
  told=$(grep -c "The page of the '$label' window ended (its web process was ended); loading it again" <<<"$after_end" || true)
  [[ $told == 1 ]] || fail "the '$label' page was told of $told times, expected once: $(cat "$x11_tmp/err")"
done
echo "pages loaded again before the probe's end: $(sed -n '1,/^probe: ending the web process$/p' "$x11_tmp/err" | grep -c 'loading it again' || true)"
echo "x11 web process ended without a word: ok"
