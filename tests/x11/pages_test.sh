#!/usr/bin/env bash
# The pages come from the executable over corvella://: known paths with their
# MIME types, 404 for anything else, and nothing from the file system.
set -euo pipefail
PROBE=${1:?usage: pages_test.sh path/to/corvella_webview_probe}
source "$(dirname "$0")/lib.sh"

start_desktop
use_private_home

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

# Another origin on this machine that would answer: the pages' content security
# policy keeps their fetch from reaching it at all.
server_log="$x11_tmp/foreign.log"
spawn python3 -u -c '
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print("request", self.path, flush=True)
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"reached")
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("port", server.server_port, flush=True)
server.serve_forever()
' >"$server_log" 2>/dev/null
wait_until 30 grep -q '^port ' "$server_log" || fail "the stand-in server did not start"
port=$(awk '/^port /{print $2}' "$server_log")
answer=$(timeout 120 "$PROBE" reach "http://127.0.0.1:$port/probe") || fail "probe failed for the foreign fetch"
[[ $answer == *'"foreign":"refused"'* ]] || fail "a page reached another origin: $answer"
[[ $answer == *'"violations":["connect-src"]'* ]] || fail "the refusal was not the policy's: $answer"
if grep -q '^request' "$server_log"; then fail "a request left the page: $(grep '^request' "$server_log")"; fi
echo "x11 pages: ok"
