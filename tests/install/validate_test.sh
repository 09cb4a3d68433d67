#!/usr/bin/env bash
# The installed desktop entry and AppStream metainfo pass the freedesktop validators.
set -euo pipefail
build=${1:?usage: validate_test.sh BUILD}
source "$(dirname "$0")/lib.sh"

install_tree "$build"
entry="$install_root/usr/share/applications/app.corvella.desktop.desktop"
metainfo="$install_root/usr/share/metainfo/app.corvella.desktop.metainfo.xml"
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
# Hints too: an entry the validator has anything to say about is not clean.
[[ -z $out ]] || fail "desktop-file-validate had remarks: $out"
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
grep -q 'Validation was successful' <<<"$out" || fail "appstreamcli validate: $out"
echo "desktop entry and metainfo are valid"
