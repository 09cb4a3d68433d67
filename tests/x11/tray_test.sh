#!/usr/bin/env bash
# Without a session bus the tray icon is an XEmbed one, said once in the
# log: it embeds in trayer; a left click on it maps the popover under it,
# kept 16 pixels inside the screen's right edge, with no tooltip of the icon
# over it; a second click unmaps it.
# GTK and GDK warn of nothing on the way (the icon's window was once mapped
# where GDK did not expect it: gdk_window_thaw_toplevel_updates).
set -euo pipefail
CORVELLA_APP=${1:?usage: tray_test.sh path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop
start_tray
# A bus address that leads nowhere: no session bus, whatever the machine runs.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$x11_tmp/no-session-bus"
start_app

wait_until 60 library_mapped || fail "the library window was not mapped; stderr: $(cat "$x11_tmp/app.err")"

popover=""
for id in $(windows_named Corvella); do
  [[ $(map_state "$id") == IsViewable ]] || popover=$id
done
[[ -n $popover ]] || fail "no popover window"

# xwininfo without an id waits for a click, so an empty id fails at once.
geometry() { [[ -n $1 ]] || return 1; xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'; }
# The icon is embedded once trayer has grown to hold it.
icon_embedded() {
  local x y w h tray
  tray=$(tray_window) || return 1
  read -r x y w h < <(geometry "$tray")
  ((w >= 16 && h >= 16))
}
wait_until 30 icon_embedded || fail "the tray icon did not embed; trayer: $(cat "$x11_tmp/trayer.log")"
# The icon: trayer's child window that is more than a placeholder pixel.
icon_window() {
  local tray
  tray=$(tray_window) || return 1
  xwininfo -id "$tray" -children | awk '/^ +0x/ {split($(NF - 1), a, /[x+]/); if (a[1] > 1) print $1}' | head -n 1 | grep .
}
wait_until 30 icon_window || fail "no icon window inside trayer"
read -r tx ty tw th < <(geometry "$(icon_window)")
bus_lines=$(grep -c 'No D-Bus session bus' "$x11_tmp/app.err" || true)
[[ $bus_lines == 1 ]] || fail "expected one line about the missing session bus, got $bus_lines: $(cat "$x11_tmp/app.err")"

# A tooltip is a mapped window of the tooltip type, anyone's.
tooltip_shown() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    [[ $(map_state "$id") == IsViewable ]] || continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP && return 0
  done
  return 1
}
tooltip_gone() { ! tooltip_shown; }
# Resting on the icon shows its tooltip; how long that took here bounds the
# wait below, which must see none.
hover_started=$SECONDS
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2))
wait_until 30 tooltip_shown || fail "resting on the icon showed no tooltip"
tooltip_took=$((SECONDS - hover_started))
xdotool mousemove 400 400
wait_until 30 tooltip_gone || fail "the icon's tooltip stayed after the pointer left"

popover_mapped() { [[ $(map_state "$popover") == IsViewable ]]; }
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
wait_until 30 popover_mapped || fail "a left click on the icon did not map the popover; stderr: $(cat "$x11_tmp/app.err")"
# While the popover shows, the tooltip would cover its header: resting on the
# icon again shows none.
xdotool mousemove $((tx + tw / 2 - 3)) $((ty + th / 2 - 3))
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2))
quiet_until=$((SECONDS + 3 * tooltip_took + 3))
while ((SECONDS < quiet_until)); do
  tooltip_shown && fail "the icon's tooltip showed over the open popover"
  sleep 0.2
done
read -r px py pw ph < <(geometry "$popover")
[[ $pw -eq 360 ]] || fail "the popover is $pw wide"
((py == ty + th)) || fail "the popover's top is $py, expected the icon's bottom $((ty + th))"
# The icon sits at the right edge, so the right margin decides.
((px == 1920 - 16 - pw)) || fail "the popover's left is $px, expected $((1920 - 16 - pw))"
xdotool mousemove $((tx + tw / 2)) $((ty + th / 2)) click 1
popover_unmapped() { [[ $(map_state "$popover") != IsViewable ]]; }
wait_until 30 popover_unmapped || fail "a second click did not unmap the popover"
import -window root "$x11_tmp/tray.png" 2>/dev/null || true
mkdir -p "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}"
cp "$x11_tmp/tray.png" "${CORVELLA_SCREENSHOT_DIR:-$x11_tmp}/tray-popover.png" 2>/dev/null || true
if grep -E '(Gtk|Gdk|GLib-GObject)-(CRITICAL|WARNING)' "$x11_tmp/app.err"; then
  fail "GTK warned while the icon was embedded and clicked (above)"
fi
echo "x11 tray: ok"
