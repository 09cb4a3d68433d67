#!/usr/bin/env bash
# `cmake --install` into a temporary DESTDIR places exactly the program, its
# desktop entry, icons and metainfo, each naming the others correctly.
set -euo pipefail
build=${1:?usage: files_test.sh BUILD SOURCE}
source_dir=${2:?usage: files_test.sh BUILD SOURCE}
source "$(dirname "$0")/lib.sh"

install_tree "$build"
diff <(expected_files) <(files_under "$install_root") || fail "the installed files differ from expected_files.txt (< expected, > installed)"

usr="$install_root/usr"
[[ -x $usr/bin/corvella && $(stat -c %a "$usr/bin/corvella") == 755 ]] || fail "bin/corvella is not an executable 755 file"
for file in $(expected_files | grep -v '^usr/bin/'); do
  [[ $(stat -c %a "$install_root/$file") == 644 ]] || fail "$file is not 644"
done

# Each PNG is square RGBA at the size its folder names.
png_header() { python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read(26)
assert data[:8] == b'\x89PNG\r\n\x1a\n' and data[12:16] == b'IHDR', 'not a PNG'
width, height = struct.unpack('>II', data[16:24])
print(width, height, data[25])
PY
}
for size in 16 24 32 48 64 128 256 512; do
  got=$(png_header "$usr/share/icons/hicolor/${size}x${size}/apps/app.corvella.desktop.png")
  [[ $got == "$size $size 6" ]] || fail "the ${size}x${size} icon is '$got' (width height colour type), expected '$size $size 6' (RGBA)"
done
python3 - "$usr/share/icons/hicolor/scalable/apps/app.corvella.desktop.svg" <<'PY' || fail "the scalable icon is not a square SVG"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == '{http://www.w3.org/2000/svg}svg', root.tag
x, y, w, h = (float(v) for v in root.get('viewBox').split())
assert w == h, root.get('viewBox')
PY

entry="$usr/share/applications/app.corvella.desktop.desktop"
[[ $(desktop_value "$entry" Exec) == corvella ]] || fail "Exec is '$(desktop_value "$entry" Exec)', expected the installed program's name 'corvella'"
[[ $(desktop_value "$entry" Icon) == app.corvella.desktop ]] || fail "Icon does not name the installed icons"
[[ $(desktop_value "$entry" Name) == Corvella ]] || fail "Name is not Corvella"
[[ -n $(desktop_value "$entry" StartupWMClass) ]] || fail "StartupWMClass is missing"
# Each action runs an option the installed program knows (an unknown one exits 2).
usage=$("$usr/bin/corvella" --help)
actions=$(awk -F= '/^\[Desktop Action / {action = 1} action && $1 == "Exec" {print substr($0, 6)}' "$entry")
[[ -n $actions ]] || fail "the entry has no actions"
while read -r program option; do
  [[ $program == corvella ]] || fail "an action runs '$program', not corvella"
  grep -q -- "$option" <<<"$usage" || fail "an action runs '$option', which corvella --help does not list"
done <<<"$actions"

# The metainfo names the entry and the program, and its release is the version the program reports.
version=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' "$source_dir/shell/app/app_config.h")
[[ -n $version ]] || fail "no kVersion in shell/app/app_config.h"
python3 - "$usr/share/metainfo/app.corvella.desktop.metainfo.xml" "$version" <<'PY' || fail "the metainfo does not match the desktop entry, program or version $version"
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
def one(path):
    found = root.findall(path)
    assert len(found) == 1, (path, found)
    return found[0].text
assert root.get('type') == 'desktop-application'
assert one('id') == 'app.corvella.desktop', one('id')
assert one('launchable[@type="desktop-id"]') == 'app.corvella.desktop.desktop'
assert one('provides/binary') == 'corvella'
releases = [r.get('version') for r in root.findall('releases/release')]
assert releases and releases[0] == sys.argv[2], (releases, sys.argv[2])
PY
echo "installed: $(expected_files | wc -l) files"
