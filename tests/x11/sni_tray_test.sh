#!/usr/bin/env bash
# Under a private session bus with a test StatusNotifierWatcher: the tray
# icon registers as a StatusNotifierItem with its id, title and image and
# stays out of the XEmbed tray; Activate toggles the popover placed at the
# click point, also when two come back to back, ContextMenu opens the tray
# menu there, the DBusMenu lists the tray menu and a click on "Open
# Corvella" opens the library. When the
# watcher goes, the XEmbed icon comes back; when it returns, the icon
# registers again and works.
set -euo pipefail
CORVELLA_APP=${1:?usage: sni_tray_test.sh path/to/corvella path/to/sni_watcher}
SNI_WATCHER=${2:?usage: sni_tray_test.sh path/to/corvella path/to/sni_watcher}
if [[ -z ${CORVELLA_TEST_PRIVATE_BUS:-} ]]; then
  command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing (Debian package dbus-daemon)" >&2; exit 1; }
  exec env CORVELLA_TEST_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

watcher_log=$x11_tmp/watcher.log
: >"$watcher_log"
# Starts the watcher and waits until it owns its name.
start_watcher() {
  local before
  before=$(grep -c '^watching$' "$watcher_log" || true)
  spawn "$SNI_WATCHER" serve >>"$watcher_log" 2>&1
  watcher_pid=$spawned
  watching() { (($(grep -c '^watching$' "$watcher_log") > before)); }
  wait_until 30 watching || fail "the test watcher did not start: $(cat "$watcher_log")"
}
registrations() { grep -c '^registered ' "$watcher_log" || true; }
app_alive() { kill -0 "$app_pid" 2>/dev/null || fail "the app ended; stderr: $(cat "$x11_tmp/app.err")"; }
no_xembed_icon() { ! icon_window; }
sni() { "$SNI_WATCHER" "$@"; }

start_desktop
start_tray
start_watcher
start_app --hidden

# An app that ended stops the wait at once.
registered_once() { ! kill -0 "$app_pid" 2>/dev/null || (($(registrations) >= 1)); }
wait_until 60 registered_once && app_alive && (($(registrations) >= 1)) || fail "the tray icon did not register with the watcher; stderr: $(cat "$x11_tmp/app.err")"
read -r _ service path < <(grep '^registered ' "$watcher_log" | head -n 1)
[[ $service == org.kde.StatusNotifierItem-"$app_pid"-1 && $path == /StatusNotifierItem ]] ||
  fail "registered as '$service' '$path'"
wait_until 30 no_xembed_icon || fail "the XEmbed icon is in trayer while the watcher shows the item"

# --- what a host reads --------------------------------------------------------------
sni props "$service" "$path" >"$x11_tmp/props" || fail "the item's properties could not be read"
expect_prop() { grep -qxF "$1" "$x11_tmp/props" || fail "expected property $1; got: $(cat "$x11_tmp/props")"; }
for line in Id=app.corvella.desktop Title=Corvella Category=ApplicationStatus Status=Active ItemIsMenu=false \
  Menu=/MenuBar ToolTip=Corvella "IconPixmap=16x16 22x22 24x23 32x31 48x47 64x63 128x125" IconPixmapBytes=match \
  IconPixmapDrawn=yes; do
  expect_prop "$line"
done

# --- Activate: the popover at the click point, the next one hides it ----------------
popover=""
mapped_corvella() {
  local id
  for id in $(windows_named Corvella); do [[ $(map_state "$id") == IsViewable ]] && echo "$id"; done
  return 0
}
popover_mapped() {
  local id
  id=$(mapped_corvella | head -n 1)
  [[ -n $id ]] || return 1
  popover=$id
}
# click x, click y, expected left, expected top (screen 1920x1200, popover 360x420).
while read -r cx cy ex ey what; do
  sni call "$service" "$path" Activate "$cx" "$cy" || fail "Activate $cx $cy failed"
  wait_until 30 popover_mapped || fail "Activate at $cx,$cy did not map the popover; stderr: $(cat "$x11_tmp/app.err")"
  read -r px py pw ph < <(geometry "$popover")
  [[ "$px $py $pw $ph" == "$ex $ey 360 420" ]] || fail "$what: the popover is at $px,$py ${pw}x$ph, expected $ex,$ey 360x420"
  sni call "$service" "$path" Activate "$cx" "$cy" || fail "the second Activate failed"
  popover_unmapped() { [[ $(map_state "$popover") != IsViewable ]]; }
  wait_until 30 popover_unmapped || fail "$what: a second Activate did not unmap the popover"
done <<'CASES'
1000 30 820 30 under the point
1910 12 1544 12 kept 16 px inside the right edge
700 1190 520 764 bottom panel: kept 16 px above the bottom edge
CASES

# --- closed and opened again at once (back to back, from one client): the focus
# loss of the closing may arrive after the new opening, and must not close it ---
popover_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == $((popover)) ]]; }
popover_gone() { [[ $(map_state "$popover") != IsViewable ]]; }
sni call "$service" "$path" Activate 1000 30 || fail "Activate failed"
wait_until 30 popover_mapped || fail "Activate did not map the popover"
wait_until 30 popover_focused || fail "the popover did not take the focus"
sni call "$service" "$path" Activate 1000 30 Activate 1000 30 || fail "two Activates back to back failed"
wait_until 30 popover_mapped || fail "two Activates back to back left the popover closed"
wait_until 30 popover_focused || fail "the popover opened again did not take the focus"
# A late hide comes within moments of the focus events; the popover outlasts it.
! wait_until 3 popover_gone || fail "the closing's focus loss closed the popover opened right after it"
sni call "$service" "$path" Activate 1000 30 || fail "Activate failed"
wait_until 30 popover_gone || fail "Activate did not close the popover"

# --- SecondaryActivate leaves the windows alone ---------------------------------------
sni call "$service" "$path" SecondaryActivate 1000 30 || fail "SecondaryActivate failed"

# --- ContextMenu: the tray menu at the point ------------------------------------------
menu_window() {
  local id
  for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    read -r _ _ w h < <(geometry "$id")
    ((w > 40 && h > 40)) || continue
    [[ $(map_state "$id") == IsViewable ]] && { echo "$id"; return 0; }
  done
  return 1
}
menu_closed() { ! menu_window; }
sni call "$service" "$path" ContextMenu 1500 40 || fail "ContextMenu failed"
wait_until 30 menu_window || fail "ContextMenu opened no menu; stderr: $(cat "$x11_tmp/app.err")"
read -r mx my _ _ < <(geometry "$(menu_window)")
((mx >= 1500 && mx <= 1510 && my >= 40 && my <= 50)) || fail "the tray menu is at $mx,$my, expected at 1500,40"
xdotool key Escape
wait_until 10 menu_closed || fail "Escape did not close the tray menu"
[[ -z $(mapped_corvella) ]] || fail "SecondaryActivate or ContextMenu mapped a window"

# --- the DBusMenu: the tray menu's items; a click runs one --------------------------
sni layout "$service" /MenuBar >"$x11_tmp/layout" || fail "GetLayout failed"
labels=$(cut -f2 "$x11_tmp/layout" | paste -sd '|')
[[ $labels == "Open Corvella|Settings...|-|Quit" ]] || fail "the menu's layout: $(cat "$x11_tmp/layout")"
open_id=$(awk -F '\t' '$2 == "Open Corvella" {print $1}' "$x11_tmp/layout")
sni event "$service" /MenuBar "$open_id" || fail "the menu's Event failed"
wait_until 30 library_mapped || fail "a click on \"Open Corvella\" did not map the library window"

# --- the watcher goes: the XEmbed icon comes back --------------------------------------
end_session "$watcher_pid"
wait_until 30 icon_window || fail "the XEmbed icon did not come back when the watcher went; stderr: $(cat "$x11_tmp/app.err")"
app_alive
grep -q 'StatusNotifierWatcher left the session bus' "$x11_tmp/app.err" || fail "no diagnostic when the watcher went"

# --- the watcher returns: registered again, the XEmbed icon leaves, clicks work ------
start_watcher
registered_twice() { (($(registrations) >= 2)); }
wait_until 60 registered_twice || fail "the tray icon did not register again; stderr: $(cat "$x11_tmp/app.err")"
wait_until 30 no_xembed_icon || fail "the XEmbed icon stayed in trayer after the item registered again"
read -r _ service path < <(grep '^registered ' "$watcher_log" | tail -n 1)
xdotool key ctrl+q  # the library window closes, leaving the popover as the one mapped
library_closed() { [[ -z $(mapped_corvella) ]]; }
wait_until 30 library_closed || fail "Ctrl+Q did not close the library window"
sni call "$service" "$path" Activate 1000 30 || fail "Activate after registering again failed"
wait_until 30 popover_mapped || fail "Activate after registering again did not map the popover"
app_alive
# The bus code's own complaints (GDK's are about the windows, tested elsewhere).
grep -E 'GLib(-GIO)?-(CRITICAL|WARNING)' "$x11_tmp/app.err" && fail "GLib complained about the bus code (above)"
echo "--- test watcher's output"
cat "$watcher_log"
echo "--- the item's properties, as the watcher read them"
cat "$x11_tmp/props"
echo "--- the menu's layout"
cat "$x11_tmp/layout"
echo "--- the app's tray lines"
grep -E 'tray icon' "$x11_tmp/app.err" || true
echo "x11 StatusNotifierItem tray: ok"
