#!/usr/bin/env bash
# The pages take the desktop's look from GTK's settings and the Settings
# portal (a stand-in on the test's bus): the window buttons in the order and on
# the side gtk-decoration-layout sets, the interface font of gtk-font-name at
# its size, the portal's colour scheme and accent, and a change of the scheme
# while the windows are open.
set -euo pipefail
PROBE=${1:?usage: desktop_look_test.sh path/to/corvella_webview_probe path/to/corvella}
CORVELLA_APP=${2:?usage: desktop_look_test.sh path/to/corvella_webview_probe path/to/corvella}
source "$(dirname "$0")/lib.sh"

start_desktop

# with_desktop LAYOUT FONT: a fresh home whose GTK settings name them, and two prompts.
with_desktop() {
  rm -rf "$x11_tmp/home"
  use_private_home
  mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
  printf '[Settings]\ngtk-theme-name=Adwaita\ngtk-decoration-layout=%s\ngtk-font-name=%s\n' "$1" "$2" \
    >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
  local title
  for title in 'First prompt' 'Second prompt'; do
    echo "Body of $title" | "$CORVELLA_APP" add --title "$title" >/dev/null || fail "could not add '$title'"
  done
}

# start_portal SCHEME [R G B]: the stand-in Settings portal, answering SCHEME.
start_portal() {
  spawn /usr/bin/python3 -u "$(dirname "$0")/settings_portal.py" "$@" >"$x11_tmp/portal.log" 2>&1
  portal_pid=$spawned
  portal_owned() { grep -q '^owned ' "$x11_tmp/portal.log"; }
  wait_until 60 portal_owned || fail "the stand-in portal did not take its name: $(cat "$x11_tmp/portal.log")"
}

# What the library page shows: its window buttons by side, font, the height of
# a 13 px line of text (the desktop's size scales it), theme and accent.
cat >"$x11_tmp/look-common.js" <<'SCRIPT'
const labels = (side) => [...document.querySelectorAll(`.library-window-controls-fixed.${side} button`)].map((b) => b.getAttribute('aria-label'));
const library = document.querySelector('.library');
const style = getComputedStyle(library);
const probe = document.createElement('span');
probe.textContent = 'Xg';
probe.style.cssText = 'position: absolute; font-size: 13px; line-height: normal';
library.append(probe);
const textHeight = probe.getBoundingClientRect().height;
probe.remove();
const look = () => ({ start: labels('start'), end: labels('end'), font: style.fontFamily, textHeight,
  theme: library.dataset.theme, html: document.documentElement.dataset.theme,
  stored: localStorage.getItem('lumenark-theme'), accent: style.getPropertyValue('--accent').trim() });
SCRIPT
{ cat "$x11_tmp/look-common.js"; echo 'return look();'; } >"$x11_tmp/look.js"

expect_look() {
  local what=$1 answer=$2 key expected
  shift 2
  for pair in "$@"; do
    key=${pair%%=*} expected=${pair#*=}
    [[ $(jq -c ".$key" <<<"$answer") == "$expected" ]] ||
      fail "$what: $key is $(jq -c ".$key" <<<"$answer"), expected $expected (page: $answer; app: $(tail -5 "$x11_tmp/probe.err"))"
  done
}

# GNOME's way: the close button alone at the right, Cantarell 11, the portal dark with an accent.
with_desktop 'appmenu:close' 'Cantarell 11'
start_portal 1 0.2078 0.5176 0.8941
run_session 180 "$PROBE" script main "$x11_tmp/look.js" >"$x11_tmp/gnome.json" 2>"$x11_tmp/probe.err" ||
  fail "the probe failed: $(tail -5 "$x11_tmp/probe.err")"
gnome=$(tail -n 1 "$x11_tmp/gnome.json")
expect_look "GNOME-like" "$gnome" 'start=[]' 'end=["Close"]' 'theme="dark"' 'html="dark"' 'stored=null' \
  'accent="#3584e4"'
[[ $(jq -r .font <<<"$gnome") == Cantarell* ]] || fail "GNOME-like: the page's font is $(jq -r .font <<<"$gnome"), not Cantarell"
gnome_height=$(jq .textHeight <<<"$gnome")
end_session "$portal_pid"

# Buttons at both sides in the layout's order, a smaller font, the portal light
# and then dark while the window is open. The page copies a word once it shows
# light, so the change comes while it is up.
with_desktop 'close,minimize:maximize' 'DejaVu Sans 8'
start_portal 2
cat "$x11_tmp/look-common.js" - >"$x11_tmp/live.js" <<'SCRIPT'
const before = library.dataset.theme;
await window.__corvella.invoke('clipboard.write_text', { text: `shown ${before}` });
for (let i = 0; i < 1200 && library.dataset.theme !== 'dark'; i++) await new Promise((r) => setTimeout(r, 50));
return { ...look(), before };
SCRIPT
spawn "$PROBE" script main "$x11_tmp/live.js" >"$x11_tmp/live.json" 2>"$x11_tmp/probe.err"
probe_pid=$spawned
shown_light() { [[ $(xclip -o -selection clipboard 2>/dev/null) == 'shown light' ]]; }
wait_until 180 shown_light || fail "the page never showed the portal's light scheme (clipboard: $(xclip -o -selection clipboard 2>&1); app: $(tail -5 "$x11_tmp/probe.err"))"
gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
  --method app.corvella.TestPortal.Set 1 >/dev/null || fail "the stand-in portal did not change its scheme"
wait "$probe_pid" || fail "the probe failed: $(tail -5 "$x11_tmp/probe.err")"
live=$(tail -n 1 "$x11_tmp/live.json")
expect_look "live change" "$live" 'start=["Close","Minimize"]' 'end=["Maximize"]' 'before="light"' 'theme="dark"' \
  'html="dark"' 'stored=null' 'accent="#3b82f6"'
[[ $(jq -r .font <<<"$live") == '"DejaVu Sans"'* ]] || fail "the page's font is $(jq -r .font <<<"$live"), not DejaVu Sans"
# 8 pt is 10.7 px, 11 pt 14.7 px: the same 13 px text line stands taller at the larger size.
awk -v small="$(jq .textHeight <<<"$live")" -v large="$gnome_height" 'BEGIN { exit !(large > small * 1.2) }' ||
  fail "the text is $(jq .textHeight <<<"$live") px high at 8 pt and $gnome_height px at 11 pt: it does not follow the desktop's size"
echo "x11 desktop look: ok"
