#!/usr/bin/env bash
# `corvella gnome-shortcut set|remove` from a terminal, written through GIO
# into GSettings' keyfile backend in a private folder: the user's own custom
# shortcut is kept, a changed key moves the same entry, remove leaves nothing
# of ours, and without GNOME's schemas the command fails saying why.
set -euo pipefail
app=${1:?usage: cli_gnome_shortcut_test.sh path/to/corvella}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME
unset GSETTINGS_SCHEMA_DIR DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CONFIG_HOME/app.corvella.desktop"
keyfile=$XDG_CONFIG_HOME/glib-2.0/settings/keyfile
base=/org/gnome/settings-daemon/plugins/media-keys
cat >"$keyfile" <<KEYS
[${base#/}]
custom-keybindings=['$base/custom-keybindings/custom0/']

[${base#/}/custom-keybindings/custom0]
name='Terminal'
command='gnome-terminal'
binding='<Super>t'
KEYS

# The keyfile's key=value lines of one group, sorted.
group() { awk -v g="[$1]" '/^\[/{on=($0==g); next} on && NF' "$keyfile" | sort; }
ours=${base#/}/custom-keybindings/corvella
theirs=${base#/}/custom-keybindings/custom0
their_keys=$'binding=\'<Super>t\'\ncommand=\'gnome-terminal\'\nname=\'Terminal\''

timeout 60 "$app" gnome-shortcut set >"$tmp/set.out" 2>"$tmp/set.err" || fail "set failed: $(cat "$tmp/set.err")"
grep -q "Super+Alt+P" "$tmp/set.out" || fail "set printed '$(cat "$tmp/set.out")'"
[[ $(group "$ours") == *"binding='<Super><Alt>p'"* ]] || fail "our entry: $(group "$ours")"
[[ $(group "$ours") == *"name='Corvella quick search'"* ]] || fail "our entry: $(group "$ours")"
[[ $(group "$ours") == *"command='env XDG_CONFIG_HOME=$XDG_CONFIG_HOME $app --toggle-panel'"* ]] ||
  fail "our entry does not run this program's --toggle-panel in this profile: $(group "$ours")"
[[ $(group "$theirs") == "$their_keys" ]] || fail "the user's shortcut changed: $(group "$theirs")"
[[ $(group "${base#/}") == "custom-keybindings=['$base/custom-keybindings/custom0/', '$base/custom-keybindings/corvella/']" ]] ||
  fail "the list: $(group "${base#/}")"

# Another key chosen in Corvella: the same entry follows, listed once.
printf '{"toggle_panel": "ctrl+alt+k"}' >"$XDG_CONFIG_HOME/app.corvella.desktop/shortcut.json"
timeout 60 "$app" gnome-shortcut set >"$tmp/change.out" 2>"$tmp/change.err" || fail "change failed: $(cat "$tmp/change.err")"
[[ $(group "$ours") == *"binding='<Control><Alt>k'"* ]] || fail "our entry after the change: $(group "$ours")"
[[ $(group "${base#/}") == "custom-keybindings=['$base/custom-keybindings/custom0/', '$base/custom-keybindings/corvella/']" ]] ||
  fail "the list after the change: $(group "${base#/}")"

timeout 60 "$app" gnome-shortcut remove >"$tmp/remove.out" 2>"$tmp/remove.err" || fail "remove failed: $(cat "$tmp/remove.err")"
[[ -z $(group "$ours") ]] || fail "our entry is left: $(group "$ours")"
[[ $(group "$theirs") == "$their_keys" ]] || fail "the user's shortcut changed on remove: $(group "$theirs")"
[[ $(group "${base#/}") == "custom-keybindings=['$base/custom-keybindings/custom0/']" ]] || fail "the list after remove: $(group "${base#/}")"

# No GNOME schemas (another desktop): status 1 and the reason.
mkdir -p "$tmp/no-schemas"
status=0
XDG_DATA_DIRS=$tmp/no-schemas XDG_DATA_HOME=$tmp/no-schemas timeout 60 "$app" gnome-shortcut set \
  >"$tmp/none.out" 2>"$tmp/none.err" || status=$?
[[ $status == 1 ]] || fail "without the schema set answered $status: $(cat "$tmp/none.err")"
grep -q "org.gnome.settings-daemon.plugins.media-keys" "$tmp/none.err" || fail "no reason given: $(cat "$tmp/none.err")"

status=0
timeout 60 "$app" gnome-shortcut sideways >/dev/null 2>"$tmp/usage.err" || status=$?
[[ $status == 2 ]] || fail "a wrong word answered $status"
echo "PASS"
