# Shared by the install tests: a temporary folder and `cmake --install` of the
# build tree into it under /usr.

install_tmp=$(mktemp -d /tmp/corvella-install.XXXXXX)
trap 'rm -rf "$install_tmp"' EXIT
install_root="$install_tmp/root"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# install_tree BUILD: installs BUILD into $install_root/usr.
install_tree() {
  DESTDIR="$install_root" cmake --install "$1" --prefix /usr >"$install_tmp/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$install_tmp/install.log")"
}

# The files of the tree at $1, relative to it, sorted.
files_under() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_value() { awk -F= -v key="$2" '/^\[/ {group = $0} group == "[Desktop Entry]" && $1 == key {print substr($0, length(key) + 2); exit}' "$1"; }

expected_files() { LC_ALL=C sort "$(dirname "${BASH_SOURCE[0]}")/expected_files.txt"; }
