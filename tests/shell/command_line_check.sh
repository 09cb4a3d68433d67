#!/usr/bin/env bash
# The executable's own answers to --version, --help and mistakes: printed where
# they belong, with their status, and nothing started (no library created).
set -euo pipefail
APP=${1:?usage: command_line_check.sh path/to/corvella}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"
# Not the user's bus nor display: nothing may be reached for these.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
unset DISPLAY

fail() { echo "FAIL: $*" >&2; exit 1; }
# check STATUS OUT-PATTERN ERR-PATTERN ARGS...
check() {
  local want=$1 out_pattern=$2 err_pattern=$3 status=0
  shift 3
  "$APP" "$@" >"$work/out" 2>"$work/err" || status=$?
  ((status == want)) || fail "corvella $* exited with $status, not $want: $(cat "$work/err")"
  [[ $(<"$work/out") =~ $out_pattern ]] || fail "corvella $* printed '$(cat "$work/out")' on stdout"
  [[ $(<"$work/err") =~ $err_pattern ]] || fail "corvella $* printed '$(cat "$work/err")' on stderr"
}
check 0 '^Corvella [0-9]+\.[0-9]+\.[0-9]+$' '^$' --version
check 0 '^Usage: corvella .*--toggle-panel.*--quit' '^$' --help
check 2 '^$' "^Corvella: unknown option '--bogus'"$'\n''Usage: corvella' --bogus
check 2 '^$' "^Corvella: unknown command 'bogus'" bogus
check 2 '^$' "^corvella export: missing arguments"$'\n''Usage: corvella export' export
check 2 '^$' "^corvella show: 'x1' is not a prompt id" show x1
check 2 '^$' "^corvella add: --title is required" add
check 2 '^$' "unexpected argument 'list'" --hidden list
check 0 '^Usage: corvella list' '^$' list --help
check 2 '^$' "unknown option '-h'" --hidden -h
[[ ! -e $work/config ]] || fail "a printing start made $(find "$work/config")"
echo "command line: ok"
