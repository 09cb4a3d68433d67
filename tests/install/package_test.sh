#!/usr/bin/env bash
# CPack's Debian package from the build tree: its control fields, exactly the
# installed files with a stripped program, runtime dependencies that apt
# resolves on this machine and from nothing (simulated installs; nothing is
# changed), and Debian's own check of a package (lintian) finds no error or
# warning.
set -euo pipefail
build=${1:?usage: package_test.sh BUILD VERSION}
version=${2:?usage: package_test.sh BUILD VERSION}
source "$(dirname "$0")/lib.sh"

cpack --config "$build/CPackConfig.cmake" -B "$install_tmp" >"$install_tmp/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$install_tmp/cpack.log")"
deb="$install_tmp/corvella_${version}_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || fail "no $deb; cpack said: $(cat "$install_tmp/cpack.log")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == corvella ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', expected $version"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ -n $(field Description) ]] || fail "no Description"
# What the program links and the icon theme its icons go into.
depends=",$(field Depends | tr -d ' '),"
for package in libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libsodium23 libcurl4 libarchive13 libx11-6 libxtst6 \
  libssl3 hicolor-icon-theme; do
  [[ $depends =~ ,$package[,\(] ]] || fail "Depends lacks $package: $(field Depends)"
done

contents=$(dpkg-deb -c "$deb")
diff <(expected_files) <(awk '$1 !~ /^d/ {sub(/^\.\//, "", $6); print $6}' <<<"$contents" | LC_ALL=C sort) ||
  fail "the package's files differ from expected_files.txt (< expected, > packaged)"
grep -q '^-rwxr-xr-x root/root .* \./usr/bin/corvella$' <<<"$contents" || fail "usr/bin/corvella is not root's 755: $contents"
mkdir "$install_tmp/unpacked"
dpkg-deb -x "$deb" "$install_tmp/unpacked"
! readelf -S "$install_tmp/unpacked/usr/bin/corvella" | grep -qE '\.(symtab|debug_info)' ||
  fail "the packaged program is not stripped"

# The manual page covers every option and command the program's help names.
man_text=$(zcat "$install_tmp/unpacked/usr/share/man/man1/corvella.1.gz")
for word in $("$build/shell/corvella" --help | awk '$1 ~ /^--[a-z-]+$/ || ($1 ~ /^[a-z][a-z-]+$/ && NF > 1) {print $1}'); do
  entry=".B ${word//-/\\-}"
  grep -qxF -- "$entry" <<<"$man_text" || grep -qF -- "$entry " <<<"$man_text" ||
    fail "the manual page has no entry for $word (no line '$entry')"
done
zgrep -q "^corvella ($version) " "$install_tmp/unpacked/usr/share/doc/corvella/changelog.gz" ||
  fail "the changelog's last entry is not for $version: $(zcat "$install_tmp/unpacked/usr/share/doc/corvella/changelog.gz" | head -1)"
command -v lintian >/dev/null || fail "lintian is missing (scripts/deps installs it)"
lint=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1) || fail "lintian finds errors or warnings: $lint"

# apt-get resolves the dependencies against this machine's packages; as a
# simulation it needs no root and installs nothing.
out=$(apt-get install --simulate "$deb" 2>&1) || fail "apt-get install --simulate failed: $out"
grep -q "^Inst corvella ($version " <<<"$out" || fail "apt-get would not install corvella $version: $out"
# The same against no installed package at all: the archive's lists alone
# bring everything the package needs, as on a fresh Debian machine.
apt-cache show libc6 >/dev/null 2>&1 || {
  echo "SKIP: the fresh-machine check needs apt's package lists (apt-get update)" >&2
  exit 77
}
: >"$install_tmp/no-packages"
out=$(apt-get install --simulate -o Dir::State::status="$install_tmp/no-packages" "$deb" 2>&1) ||
  fail "apt-get cannot install the package on a machine with no packages: $out"
for package in corvella libwebkit2gtk-4.1-0 libgtk-3-0; do
  grep -q "^Inst $package " <<<"$out" || fail "from nothing, apt-get would not install $package: $out"
done
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes; from nothing apt installs $(grep -c '^Inst ' <<<"$out") packages"
