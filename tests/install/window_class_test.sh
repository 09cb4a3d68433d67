#!/usr/bin/env bash
# The installed program, started as the desktop entry starts it, opens windows
# whose WM_CLASS class is the entry's StartupWMClass, so docks and task bars
# put them under the entry's name and icon.
set -euo pipefail
build=${1:?usage: window_class_test.sh BUILD}
source "$(dirname "$0")/lib.sh"
install_tree "$build"
source "$(dirname "$0")/../x11/lib.sh"
# Both cleanups: the desktop's sessions first, then the installed tree.
trap 'x11_cleanup; rm -rf "$install_tmp"' EXIT

entry="$install_root/usr/share/applications/app.corvella.desktop.desktop"
wm_class=$(desktop_value "$entry" StartupWMClass)
exec_line=$(desktop_value "$entry" Exec)
# The entry runs the program by name from the PATH, as a session would.
export PATH="$install_root/usr/bin:$PATH"
CORVELLA_APP=$(command -v "$exec_line")
[[ $CORVELLA_APP == "$install_root/usr/bin/corvella" ]] || fail "Exec=$exec_line does not find the installed program: $CORVELLA_APP"

start_desktop
start_app
wait_until 120 library_mapped || fail "the installed program mapped no library window; stderr: $(cat "$x11_tmp/app.err")"
classes=$(for id in $(windows_named Corvella) $(windows_named Settings) $(windows_named "Prompt Search"); do
  xprop -id "$id" WM_CLASS
done | sort -u)
[[ -n $classes ]] || fail "no windows of the installed program"
expected="WM_CLASS(STRING) = \"corvella\", \"$wm_class\""
[[ $classes == "$expected" ]] || fail "windows report '$classes', the desktop entry expects '$expected'"
echo "windows: $expected"
