#!/usr/bin/env bash
# The real application under Xvfb: four windows exist, only the library window
# is mapped at 900 x 650 and draws its page, one web process serves every
# page, and closing the library window hides it while the process lives on.
set -euo pipefail
CORVELLA_APP=${1:?usage: windows_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_app

wait_until 60 library_mapped || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"

# Titles: main and popover are both "Corvella"; GTK may add helper windows, so
# only windows with these titles are counted.
[[ $(windows_named Corvella | wc -l) -eq 2 ]] || fail "expected two windows titled Corvella"
[[ $(windows_named Settings | wc -l) -eq 1 ]] || fail "expected one window titled Settings"
[[ $(windows_named "Prompt Search" | wc -l) -eq 1 ]] || fail "expected one window titled Prompt Search"

mapped=()
for title in Corvella Settings "Prompt Search"; do
  for id in $(windows_named "$title"); do
    [[ $(map_state "$id") == IsViewable ]] && mapped+=("$id")
  done
done
[[ ${#mapped[@]} -eq 1 ]] || fail "expected only the library window mapped, got ${#mapped[@]}"
main=${mapped[0]}
size=$(window_size "$main")
# A first start may already have taken the welcome screen's size.
[[ $size == 900x650 || $size == 900x960 ]] || fail "library window is $size, expected 900x650 (or 900x960)"

# The page has drawn something: the window's pixels are not all one colour.
page_drawn() {
  import -window "$main" "$x11_tmp/main.png" 2>/dev/null
  local spread
  spread=$(convert "$x11_tmp/main.png" -colorspace gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$spread" 'BEGIN { exit !(s > 0.01) }'
}
wait_until 60 page_drawn || fail "the library window stayed blank"
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
cp "$x11_tmp/main.png" "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/library-window.png"

# A left press on the page's own background moves the window natively.
window_origin() { xwininfo -id "$main" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x "," y}'; }
before=$(window_origin)
IFS=, read -r x y <<<"$before"
# Left of the welcome card, which covers the page on a first start: the overlay's own background.
xdotool mousemove $((x + 20)) $((y + 400)) mousedown 1
# The window manager takes the pointer once the page asked for the move.
moved_with_pointer() {
  xdotool mousemove_relative 5 4
  [[ $(window_origin) != "$before" ]]
}
wait_until 20 moved_with_pointer || { xdotool mouseup 1; fail "a press on the drag region did not move the window"; }
xdotool mouseup 1

# One web process for all four pages (children named WebKitWebProcess).
web_processes() { ps --ppid "$app_pid" -o comm= | grep -c '^WebKitWebProces' || true; }
[[ $(web_processes) -eq 1 ]] || fail "expected one web process, found $(web_processes)"

# A close request (as the window manager's close button sends) only hides it.
wmctrl -i -c "$main"
wait_until 30 bash -c "[[ \$(xwininfo -id $main | awk '/Map State:/ {print \$3}') != IsViewable ]]" ||
  fail "the library window did not hide on a close request"
kill -0 "$app_pid" 2>/dev/null || fail "the process ended after the close request"
[[ $(windows_named Corvella | wc -l) -eq 2 ]] || fail "the library window was destroyed"
[[ $(web_processes) -eq 1 ]] || fail "expected still one web process"
echo "x11 windows: ok"
