#!/usr/bin/env bash
# Corvella side by side with a native peer, CopyQ (Debian's copyq, installed by
# scripts/deps), on the same data, in the real windows under a private Xvfb
# display with openbox and trayer:
#
#   bench/peer_bench.sh [build dir] [runs]        (build/ and 3 runs by default)
#   PROMPTS=10000 IDLE_SECONDS=60 bench/peer_bench.sh build 5
#   SCREENSHOTS=/tmp/shots bench/peer_bench.sh build 1   (also saves the windows measured,
#                                                          and each change a watch counted)
#
# Needs the targets corvella, corvella_webview_probe, corvella_window_watch and
# corvella_webkit_floor.
# Corvella gets PROMPTS prompts (the harness's --seed-prompts titles and
# bodies, written with sqlite3 into the database a first start created), CopyQ
# the same texts as items, each app in its own private HOME and XDG folders.
# Every run starts both apps afresh from a copy of those folders, Corvella
# first, then CopyQ; the table gives the medians and the ratio Corvella/CopyQ.
#
# "Drawn" is read from the window's pixels (corvella_window_watch polls the X
# window image): "first" is the first image that differs from the one before
# the action (a newly mapped window: the first that is not one flat colour),
# "drawn" the last change before a quiet period (START_SETTLE_MS, 5000, after a
# start; SETTLE_MS, 1500, after a key) in which the app's processes stayed idle
# (at most a fifth of a core: a page busy in script paints nothing, and that
# is not drawn); a blinking caret is not a change. The pointer rests in a
# corner of the screen, away from every window measured: over a scrollable
# list, WebKitGTK shows its overlay scrollbar on every change under the
# pointer and fades it out seconds later, which is the pointer's effect, not
# the drawing measured. Keys go through XTEST, so
# each figure runs from the key press (or the exec) to pixels on the screen. The one figure not read from pixels is
# "--hidden to ready": corvella_webview_probe ready starts the application
# hidden and times the set-up (shortcut grabbed, tray made) and the panel
# page's first bridge call.
#
# Each run also starts bench/webkit_floor.cc, the least any WebKitGTK program
# takes here (one window, one line of text): the table ends with Corvella's
# start and memory against that floor, measured the same way.
#
# Memory: total PSS (smaps_rollup) of the app's process and all its
# descendants (WebKit's web and network processes), after every window was
# opened once and hidden again. Idle CPU: both apps started hidden (Corvella's
# panel opened and hidden once) and left alone for IDLE_SECONDS, measured side
# by side; CopyQ runs that phase without its global shortcut, which Corvella
# holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
prompts=${PROMPTS:-10000}
idle_seconds=${IDLE_SECONDS:-60}
# Quiet periods that end a watch: a start's must outlast the library's
# "Loading..." at 10,000 prompts (seconds), an interaction's its own placeholder.
start_settle=${START_SETTLE_MS:-5000}
settle=${SETTLE_MS:-1500}
app_bin=$build/shell/corvella
probe=$build/tests/x11/corvella_webview_probe
watch=$build/bench/corvella_window_watch
floor=$build/bench/corvella_webkit_floor
for tool in "$app_bin" "$probe" "$watch" "$floor"; do
  [[ -x $tool ]] || {
    echo "missing $tool: build the targets corvella corvella_webview_probe corvella_window_watch corvella_webkit_floor" >&2
    exit 2
  }
done
for tool in copyq sqlite3 xdotool trayer; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps" >&2; exit 2; }
done
source "$root/tests/x11/lib.sh"
# Interrupted, the EXIT trap still ends every process started here.
trap 'exit 130' INT
trap 'exit 143' TERM
set -E
trap '((BASH_SUBSHELL)) || echo "peer_bench: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

figures="$x11_tmp/figures"
mkdir -p "$figures"
# record NAME VALUE: one run's value of a figure.
record() { [[ -n $2 && $2 != -1* ]] && echo "$2" >>"$figures/$1"; return 0; }
log() { echo "[$(date -u +%H:%M:%S)] $*" >&2; }

# use_home DIR: the private home and XDG folders of the next app started.
use_home() {
  export HOME=$1 XDG_CONFIG_HOME=$1/config XDG_DATA_HOME=$1/data XDG_CACHE_HOME=$1/cache XDG_RUNTIME_DIR=$1/run
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# The processes of the session led by a pid (a CopyQ client can leave its
# server behind there) and all their descendants, one a line.
process_tree() {
  ps -e -o pid=,ppid=,sid= | awk -v root="$1" '{parent[$1] = $2; if ($3 == root) keep[$1] = 1} END {
    keep[root] = 1; changed = 1
    while (changed) { changed = 0; for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; changed = 1 } }
    for (p in keep) print p }'
}

# Total PSS in MB of process trees, with each process's share on stderr.
pss_mb() {
  local pid kb total=0 parts=""
  for pid in $(for root in "$@"; do process_tree "$root"; done | sort -un); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
    [[ -n $kb ]] || continue
    total=$((total + kb))
    parts+=" $(cat "/proc/$pid/comm" 2>/dev/null) $((kb / 1024))"
  done
  log "PSS by process:$parts"
  awk -v kb="$total" 'BEGIN {printf "%.1f", kb / 1024}'
}

# The CopyQ processes running with this HOME: a client that starts the server
# leaves it in no session of ours.
copyq_pids() {
  local pid
  for pid in $(pgrep -x copyq); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "HOME=$1" && echo "$pid"
  done
  return 0
}

# Ends what is left of the CopyQ processes with this HOME.
end_copyq() {
  local pid deadline=$((SECONDS + 20))
  while [[ -n $(copyq_pids "$1") ]] && ((SECONDS < deadline)); do
    for pid in $(copyq_pids "$1"); do kill "$pid" 2>/dev/null || true; done
    sleep 0.2
  done
  for pid in $(copyq_pids "$1"); do kill -KILL "$pid" 2>/dev/null || true; done
}

# CPU ticks (user + system) used so far by process trees.
cpu_ticks() {
  local pid sum=0 t
  for pid in $(for root in "$@"; do process_tree "$root"; done | sort -un); do
    t=$(awk '{sub(/.*\) /, ""); print $12 + $13}' "/proc/$pid/stat" 2>/dev/null) || continue
    sum=$((sum + ${t:-0}))
  done
  echo "$sum"
}

# watch_figures PREFIX OUTPUT: records PREFIX_mapped/_first/_drawn from a
# window_watch line.
watch_figures() {
  local prefix=$1 line
  line=$(grep '^mapped_ms' <<<"$2" || true)
  [[ -n $line ]] || { log "no figure for $prefix: $2"; return 0; }
  log "$prefix: $line"
  read -r _ mapped _ first _ settled _ <<<"$line"
  record "${prefix}_mapped" "$mapped"
  record "${prefix}_first" "$first"
  record "${prefix}_drawn" "$settled"
}

# measure PREFIX ARGS...: runs window_watch with ARGS and records its figures;
# a quiet period counts while the processes in busy are idle.
busy=""
measure() {
  local prefix=$1 out frames=()
  shift
  if [[ -n ${SCREENSHOTS:-} ]]; then
    frames=(--frames "$SCREENSHOTS/$prefix-run$run")
    mkdir -p "${frames[1]}"
  fi
  out=$("$watch" --settle "$settle" --busy-pids "$busy" "${frames[@]}" "$@" 2>&1) || log "$prefix: window_watch answered $? ($out)"
  watch_figures "$prefix" "$out"
}

# start_watched PREFIX ARGS... -- CMD...: starts CMD through window_watch exec,
# records the figures and sets started to the pid, a session leader, and
# started_window to the window watched.
start_watched() {
  local prefix=$1 out
  shift
  out=$("$watch" --settle "$start_settle" "$@" 2>&1) || log "$prefix: window_watch answered $? ($out)"
  started=$(awk '/^pid / {print $2}' <<<"$out")
  started_window=$(awk '/^mapped_ms/ {print $NF}' <<<"$out")
  [[ -n $started ]] || fail "$prefix: nothing started ($out)"
  test_sessions+=("$started")
  watch_figures "$prefix" "$out"
}

# shot NAME WINDOW: with SCREENSHOTS=DIR, the window's image as DIR/NAME.png.
shot() {
  [[ -n ${SCREENSHOTS:-} ]] || return 0
  mkdir -p "$SCREENSHOTS"
  import -window "$2" "$SCREENSHOTS/$1.png" 2>/dev/null || true
}

# The pointer to the screen's bottom-left corner, where no window measured lies.
park_pointer() { xdotool mousemove 0 "$(($(xdpyinfo | awk '/dimensions:/ {split($2, a, "x"); print a[2]}') - 1))"; }

# (xwininfo without an id waits for a click: an empty id is not visible.)
visible() { [[ -n $1 && $(map_state "$1") == IsViewable ]]; }
hidden() { ! visible "$1"; }

# The app's windows named exactly $2 (app_pid is read by windows_named).
named() { app_pid=$1 windows_named "$2"; }

# ---------------------------------------------------------------- data
seed_sql() {
  cat <<EOF
BEGIN;
INSERT INTO collections (name) WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 8)
  SELECT 'Collection ' || i FROM c;
CREATE TEMP TABLE words (k INTEGER PRIMARY KEY, word TEXT);
INSERT INTO words VALUES (0, 'summary'), (1, 'review'), (2, 'email'), (3, 'story'), (4, 'code'), (5, 'translate'),
  (6, 'outline'), (7, 'plan'), (8, 'letter'), (9, 'tweet'), (10, 'recipe'), (11, 'lesson'), (12, 'report'),
  (13, 'poem'), (14, 'debug'), (15, 'meeting'), (16, 'pitch'), (17, 'essay');
INSERT INTO prompts (title, body, collection_id)
  WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $prompts - 1)
  SELECT 'Prompt ' || i || ' ' || a.word || ' ' || b.word,
         'Write a ' || a.word || ' about ' || b.word || ' for case ' || i || '.' || char(10) ||
           'Keep it short, clear and friendly.',
         CASE WHEN i % 3 = 0 THEN NULL ELSE (SELECT min(id) FROM collections) + i % 8 END
  FROM n JOIN words a ON a.k = i % 18 JOIN words b ON b.k = (i / 18) % 18
  ORDER BY i;
COMMIT;
EOF
}

# The same texts as CopyQ items, added in batches of 500 (add() puts its last
# argument on top: the newest item is on top).
copyq_seed_script() {
  cat <<EOF
var words = ['summary', 'review', 'email', 'story', 'code', 'translate', 'outline', 'plan', 'letter', 'tweet',
  'recipe', 'lesson', 'report', 'poem', 'debug', 'meeting', 'pitch', 'essay'];
for (var start = 0; start < $prompts; start += 500) {
  var batch = [];
  for (var i = start; i < Math.min(start + 500, $prompts); ++i) {
    var a = words[i % 18], b = words[Math.floor(i / 18) % 18];
    batch.push('Prompt ' + i + ' ' + a + ' ' + b + String.fromCharCode(10) + 'Write a ' + a + ' about ' + b +
      ' for case ' + i + '.' + String.fromCharCode(10) + 'Keep it short, clear and friendly.');
  }
  add.apply(this, batch);
}
EOF
}

corvella_db() { echo "$1/config/app.corvella.desktop/lumenark.db"; }

make_corvella_homes() {
  local empty=$x11_tmp/corvella-empty full=$x11_tmp/corvella-full db
  use_home "$empty"
  # The first start creates the database (the store's migrations) and web
  # storage, where the welcome card, once dismissed, stays away.
  timeout 120 "$probe" storage-write lumenark-welcome-dismissed 1 >/dev/null || fail "the first start of Corvella failed"
  db=$(corvella_db "$empty")
  [[ -f $db ]] || fail "no database at $db"
  cp -a "$empty" "$full"
  seed_sql | sqlite3 "$(corvella_db "$full")"
  log "Corvella: $(sqlite3 "$(corvella_db "$full")" 'SELECT count(*) FROM prompts') prompts," \
    "$(sqlite3 "$(corvella_db "$full")" "SELECT count(*) FROM prompts WHERE title LIKE '%7%' OR body LIKE '%7%'") with a 7"
}

make_copyq_homes() {
  local empty=$x11_tmp/copyq-empty full=$x11_tmp/copyq-full
  use_home "$empty"
  # The global shortcut toggles the main window, as Corvella's toggles its panel.
  mkdir -p "$XDG_CONFIG_HOME/copyq"
  cat >"$XDG_CONFIG_HOME/copyq/copyq-commands.ini" <<'EOF'
[Commands]
1\Name=Toggle main window
1\Command=copyq: toggle()
1\IsGlobalShortcut=true
1\GlobalShortcut=meta+alt+p
1\Icon=
size=1
EOF
  spawn copyq >"$x11_tmp/copyq-seed.log" 2>&1
  local pid=$spawned
  wait_until 60 copyq eval 1 || fail "the CopyQ server did not answer: $(cat "$x11_tmp/copyq-seed.log")"
  copyq config maxitems "$((prompts > 10000 ? prompts : 10000))" >/dev/null
  copyq config check_clipboard false >/dev/null
  copyq config check_selection false >/dev/null
  copyq exit >/dev/null 2>&1 || true
  end_session "$pid"
  end_copyq "$empty"
  cp -a "$empty" "$full"
  use_home "$full"
  spawn copyq >>"$x11_tmp/copyq-seed.log" 2>&1
  pid=$spawned
  wait_until 60 copyq eval 1 || fail "the CopyQ server did not answer: $(cat "$x11_tmp/copyq-seed.log")"
  copyq_seed_script >"$x11_tmp/seed.js"
  copyq eval "source('$x11_tmp/seed.js')" >/dev/null
  copyq_items=$(copyq count)
  log "CopyQ: $copyq_items items"
  copyq exit >/dev/null 2>&1 || true
  end_session "$pid"
  end_copyq "$full"
}

# ---------------------------------------------------------------- Corvella
tray_icon_centre() {
  local x y w h
  read -r x y w h < <(geometry "$(icon_window)") || return 1
  echo "$((x + w / 2)) $((y + h / 2))"
}

# corvella_run KIND (full or empty): start to the library drawn, the searches
# (full only), the panel, the popover and settings once, then the memory.
corvella_run() {
  local kind=$1 home=$x11_tmp/run-corvella-$1 pid library panel popover settings
  rm -rf "$home"
  cp -a "$x11_tmp/corvella-$kind" "$home"
  use_home "$home"
  start_watched "corvella_${kind}_start_library" --name '^Corvella$' --min-width 500 --timeout 60000 \
    --log "$x11_tmp/app.err" exec "$app_bin"
  pid=$started
  app_pid=$pid
  library=$(library_window) || fail "no library window; $(cat "$x11_tmp/app.err" 2>/dev/null)"
  panel=$(named "$pid" "Prompt Search")
  [[ -n $panel ]] || fail "no Prompt Search window"
  busy=$(process_tree "$pid" | tr '\n' ' ')

  if [[ $kind == full ]]; then
    # The search field: the sidebar's first field, under the title bar.
    local lx ly lw lh
    read -r lx ly lw lh < <(geometry "$library")
    xdotool mousemove $((lx + 110)) $((ly + 62)) click 1
    park_pointer
    sleep 0.5
    shot "corvella-library-run$run" "$library"
    measure corvella_library_key --id "$library" keys 7
    shot "corvella-library-7-run$run" "$library"
    measure corvella_library_clear --id "$library" keys BackSpace
  fi

  park_pointer
  measure "corvella_${kind}_shortcut_panel" --id "$panel" --timeout 30000 keys super+alt+p
  wait_until 10 visible "$panel" || log "the panel did not map"
  if [[ $kind == full ]]; then
    shot "corvella-panel-run$run" "$panel"
    measure corvella_panel_key --id "$panel" keys 7
    shot "corvella-panel-7-run$run" "$panel"
    measure corvella_panel_clear --id "$panel" keys BackSpace
  fi
  xdotool key super+alt+p
  wait_until 10 hidden "$panel" || log "the panel stayed mapped"
  # Once its view has drawn, as the panel opens every time after the first.
  sleep 0.5
  measure "corvella_${kind}_shortcut_panel_again" --id "$panel" --timeout 30000 keys super+alt+p
  wait_until 10 visible "$panel" || log "the panel did not map"
  xdotool key super+alt+p
  wait_until 10 hidden "$panel" || log "the panel stayed mapped"

  # The popover: a left click on the tray icon, a second one hides it.
  local ix iy
  if read -r ix iy < <(tray_icon_centre); then
    popover=$(named "$pid" Corvella | grep -vx "$library" | head -n 1 || true)
    xdotool mousemove "$ix" "$iy" click 1
    wait_until 10 visible "$popover" || log "the popover did not map"
    sleep 0.5
    xdotool mousemove "$ix" "$iy" click 1
    wait_until 10 hidden "$popover" || log "the popover stayed mapped"
    # Settings: the tray menu's second item.
    settings=$(named "$pid" Settings)
    xdotool mousemove "$ix" "$iy" click 3
    sleep 0.5
    xdotool key Down Down Return
    if wait_until 10 visible "$settings"; then
      sleep 0.5
      xdotool windowactivate --sync "$settings" key ctrl+q 2>/dev/null || true
      wait_until 10 hidden "$settings" || log "settings stayed mapped"
    else
      log "settings did not map"
    fi
  else
    log "no tray icon: the popover and settings were not opened"
  fi
  xdotool windowactivate --sync "$library" key ctrl+q 2>/dev/null || true
  wait_until 10 hidden "$library" || log "the library stayed mapped"
  sleep 1
  record "corvella_${kind}_pss" "$(pss_mb "$pid")"
  end_session "$pid"
}

# The probe started hidden: set-up and the panel page's first bridge call.
corvella_ready_run() {
  local kind=$1 home=$x11_tmp/run-corvella-ready-$1 out
  rm -rf "$home"
  cp -a "$x11_tmp/corvella-$kind" "$home"
  use_home "$home"
  out=$(timeout 120 "$probe" ready 2>&1) || log "ready probe answered $? ($out)"
  record "corvella_${kind}_hidden_ready" "$(awk '/^hidden_ready_ms/ {print $2}' <<<"$out")"
  record "corvella_${kind}_hidden_setup" "$(awk '/^hidden_setup_done_ms/ {print $2}' <<<"$out")"
}

# ---------------------------------------------------------------- CopyQ
copyq_run() {
  local kind=$1 home=$x11_tmp/run-copyq-$1 pid main
  rm -rf "$home"
  cp -a "$x11_tmp/copyq-$kind" "$home"
  use_home "$home"
  start_watched "copyq_${kind}_start_library" --name '^CopyQ' --min-width 300 --timeout 60000 \
    --log "$x11_tmp/copyq.log" exec copyq --start-server show
  pid=$started
  # CopyQ names its window in _NET_WM_NAME only, which xdotool does not search.
  main=$started_window
  [[ -n $main ]] && visible "$main" || fail "no CopyQ main window; CopyQ: $(cat "$x11_tmp/copyq.log")"
  busy=$(for p in $(copyq_pids "$home"); do process_tree "$p"; done | sort -u | tr '\n' ' ')
  copyq hide
  wait_until 10 hidden "$main" || log "CopyQ's window stayed mapped"
  park_pointer
  sleep 0.5
  measure "copyq_${kind}_shortcut_panel" --id "$main" keys super+alt+p
  if ! wait_until 10 visible "$main"; then
    log "CopyQ's global shortcut did not show its window"
    copyq show
    wait_until 10 visible "$main" || fail "CopyQ's window does not show"
  fi
  if [[ $kind == full ]]; then
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    # Typing into the list opens CopyQ's filter.
    shot "copyq-run$run" "$main"
    measure copyq_filter_key --id "$main" keys 7
    shot "copyq-7-run$run" "$main"
    measure copyq_filter_clear --id "$main" keys BackSpace
  fi
  copyq hide
  wait_until 10 hidden "$main" || log "CopyQ's window stayed mapped"
  sleep 0.5
  measure "copyq_${kind}_shortcut_panel_again" --id "$main" keys super+alt+p
  wait_until 10 visible "$main" || log "CopyQ's global shortcut did not show its window"
  copyq hide
  wait_until 10 hidden "$main" || log "CopyQ's window stayed mapped"
  sleep 1
  local servers
  servers=$(copyq_pids "$home")
  [[ -n $servers ]] || fail "no CopyQ process runs with HOME=$home"
  record "copyq_${kind}_pss" "$(pss_mb $servers)"
  copyq exit >/dev/null 2>&1 || true
  end_session "$pid"
  end_copyq "$home"
}

# ---------------------------------------------------------------- the toolkit's floor
# The least any WebKitGTK program takes here (bench/webkit_floor.cc: one window
# with one line of text, the app's renderer settings): its start to that line
# drawn, and its PSS once loaded. It ends by itself after printing the PSS.
floor_run() {
  local out pid
  use_home "$x11_tmp/run-floor"
  rm -f "$x11_tmp/floor.log"
  out=$("$watch" --settle 1500 --name 'corvella_webkit_floor' --min-width 500 --timeout 60000 \
    --log "$x11_tmp/floor.log" exec "$floor" 2>&1) || log "floor: window_watch answered $? ($out)"
  pid=$(awk '/^pid / {print $2}' <<<"$out")
  if [[ -n $pid ]]; then test_sessions+=("$pid"); fi
  watch_figures floor_start "$out"
  wait_until 30 grep -q '^pss_total_mb' "$x11_tmp/floor.log" || log "the floor program printed no PSS: $(cat "$x11_tmp/floor.log")"
  record floor_pss "$(awk '/^pss_total_mb/ {print $2}' "$x11_tmp/floor.log")"
  [[ -z $pid ]] || end_session "$pid"
}

# ---------------------------------------------------------------- idle
idle_run() {
  local corvella_pid copyq_pid panel c0 q0 c1 q1 ticks
  use_home "$x11_tmp/run-corvella-full"
  rm -rf "$HOME" && cp -a "$x11_tmp/corvella-full" "$HOME"
  spawn "$app_bin" --hidden >"$x11_tmp/idle-app.log" 2>&1
  corvella_pid=$spawned
  app_pid=$corvella_pid
  # Hidden windows have no X window yet: the shortcut makes the panel's.
  panel_shown() { panel=$(named "$corvella_pid" "Prompt Search") && [[ -n $panel ]] && visible "$panel"; }
  local try
  for ((try = 0; try < 20; try++)); do
    xdotool key super+alt+p
    wait_until 5 panel_shown && break
  done
  panel_shown || fail "the shortcut did not show the panel of a hidden start"
  sleep 2
  xdotool key super+alt+p
  wait_until 10 hidden "$panel" || log "the panel stayed mapped"

  use_home "$x11_tmp/run-copyq-full"
  rm -rf "$HOME" && cp -a "$x11_tmp/copyq-full" "$HOME"
  rm -f "$XDG_CONFIG_HOME/copyq/copyq-commands.ini"
  spawn copyq --start-server hide >"$x11_tmp/idle-copyq.log" 2>&1
  copyq_pid=$spawned
  wait_until 60 copyq eval 1 || fail "CopyQ did not start"
  local copyq_server
  copyq_server=$(copyq_pids "$HOME")
  [[ -n $copyq_server ]] || fail "no CopyQ process runs with HOME=$HOME"
  # Both past their start-up work before the minute begins.
  sleep 10
  ticks=$(getconf CLK_TCK)
  c0=$(cpu_ticks "$corvella_pid") q0=$(cpu_ticks $copyq_server)
  log "idle for $idle_seconds s, every window hidden"
  sleep "$idle_seconds"
  c1=$(cpu_ticks "$corvella_pid") q1=$(cpu_ticks $copyq_server)
  log "idle processes: Corvella $(process_tree "$corvella_pid" | wc -l), CopyQ $(for p in $copyq_server; do process_tree "$p"; done | sort -u | wc -l)"
  record corvella_idle_cpu "$(awk -v d=$((c1 - c0)) -v t="$ticks" -v s="$idle_seconds" 'BEGIN {printf "%.2f", 100 * d / t / s}')"
  record copyq_idle_cpu "$(awk -v d=$((q1 - q0)) -v t="$ticks" -v s="$idle_seconds" 'BEGIN {printf "%.2f", 100 * d / t / s}')"
  copyq exit >/dev/null 2>&1 || true
  end_session "$copyq_pid"
  end_copyq "$HOME"
  end_session "$corvella_pid"
}

# ---------------------------------------------------------------- table
median() {
  [[ -s $figures/$1 ]] || { echo "-"; return; }
  sort -g "$figures/$1" | awk '{v[NR] = $1} END {if (NR % 2) m = v[(NR + 1) / 2]; else m = (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m}'
}
spread() { [[ -s $figures/$1 ]] && sort -g "$figures/$1" | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%g-%g", lo, hi}' || echo "-"; }

# ratio A B: A/B as "1.23x", or "-" when either is missing or B is not above 0.
ratio() {
  [[ $1 != - && $2 != - ]] || { echo -; return; }
  awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "-"}'
}

row() {
  local label=$1 unit=$2 ours=$3 theirs=$4 a b
  a=$(median "$ours")
  b=$([[ $theirs == - ]] && echo - || median "$theirs")
  printf '| %-58s | %10s %-3s | %10s | %8s | %-17s |\n' "$label" "$a" "$unit" "$b" "$(ratio "$a" "$b")" "$(spread "$ours")"
}

print_table() {
  echo
  # CopyQ keeps at most 10,000 items: above that its figures are for fewer.
  local data="$prompts prompts/items"
  [[ ${copyq_items:-$prompts} == "$prompts" ]] || data="$prompts prompts, CopyQ only $copyq_items items (its limit)"
  echo "Corvella vs CopyQ $(copyq --version 2>/dev/null | awk 'NR == 1 {print $NF}'), $data," \
    "medians of $runs runs (idle: one run of $idle_seconds s); times in ms from the key press or exec"
  printf '| %-58s | %14s | %10s | %8s | %-17s |\n' figure Corvella CopyQ ratio "Corvella range"
  printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..12})" \
    "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..19})"
  row "start --hidden to ready (panel page's first call), $prompts" ms corvella_full_hidden_ready -
  row "start --hidden to ready, empty" ms corvella_empty_hidden_ready -
  row "start --hidden to set-up done (shortcut, tray), $prompts" ms corvella_full_hidden_setup -
  row "start to library/main window mapped, $prompts" ms corvella_full_start_library_mapped copyq_full_start_library_mapped
  row "start to library/main window first paint, $prompts" ms corvella_full_start_library_first copyq_full_start_library_first
  row "start to library/main window drawn with its list, $prompts" ms corvella_full_start_library_drawn copyq_full_start_library_drawn
  row "start to library/main window drawn, empty" ms corvella_empty_start_library_drawn copyq_empty_start_library_drawn
  row "shortcut to panel/main window mapped, $prompts" ms corvella_full_shortcut_panel_mapped copyq_full_shortcut_panel_mapped
  row "shortcut to panel/main window drawn with its list, $prompts" ms corvella_full_shortcut_panel_drawn copyq_full_shortcut_panel_drawn
  row "shortcut to panel/main window drawn, empty" ms corvella_empty_shortcut_panel_drawn copyq_empty_shortcut_panel_drawn
  row "shortcut to panel/main window drawn, second opening, $prompts" ms corvella_full_shortcut_panel_again_drawn copyq_full_shortcut_panel_again_drawn
  row "panel: keystroke '7' to new rows drawn (first change)" ms corvella_panel_key_first copyq_filter_key_first
  row "panel: keystroke '7' to settled (active row's fades done)" ms corvella_panel_key_drawn copyq_filter_key_drawn
  row "panel: clearing the query to first change" ms corvella_panel_clear_first copyq_filter_clear_first
  row "panel: clearing the query to full list drawn" ms corvella_panel_clear_drawn copyq_filter_clear_drawn
  row "library: search keystroke '7' to list drawn (CopyQ filter)" ms corvella_library_key_drawn copyq_filter_key_drawn
  row "library: clearing the search to first change" ms corvella_library_clear_first copyq_filter_clear_first
  row "library: clearing the search to full list drawn" ms corvella_library_clear_drawn copyq_filter_clear_drawn
  row "PSS, all processes, every window opened once, empty" MB corvella_empty_pss copyq_empty_pss
  row "PSS, all processes, every window opened once, $prompts" MB corvella_full_pss copyq_full_pss
  row "idle CPU, every window hidden, % of a core over ${idle_seconds} s" % corvella_idle_cpu copyq_idle_cpu
  floor_lines
}

# Corvella against the least a WebKitGTK program takes, in the same runs.
floor_lines() {
  local start pss ours_start ours_pss
  start=$(median floor_start_first) pss=$(median floor_pss)
  ours_start=$(median corvella_full_start_library_drawn) ours_pss=$(median corvella_full_pss)
  echo
  echo "WebKitGTK's floor here (bench/webkit_floor.cc: one window, one line of text), same runs:"
  echo "- start to its line drawn: $start ms; Corvella's library drawn with its list takes" \
    "$(ratio "$ours_start" "$start") as long"
  echo "- PSS: $pss MB; Corvella's with $prompts prompts is" \
    "$([[ $ours_pss != - && $pss != - ]] && awk -v a="$ours_pss" -v b="$pss" 'BEGIN {printf "%.1f MB", a - b}' || echo -) more"
}

# ---------------------------------------------------------------- main
# CopyQ's servers live outside the sessions lib.sh ends.
bench_cleanup() {
  local home
  for home in "$x11_tmp"/copyq-* "$x11_tmp"/run-copyq-*; do [[ -d $home ]] && end_copyq "$home"; done
  x11_cleanup
}
trap bench_cleanup EXIT
start_desktop
start_tray
log "preparing the data"
make_corvella_homes
make_copyq_homes
for ((run = 1; run <= runs; run++)); do
  log "run $run of $runs"
  corvella_run full
  copyq_run full
  corvella_ready_run full
  corvella_run empty
  copyq_run empty
  corvella_ready_run empty
  floor_run
done
((idle_seconds > 0)) && idle_run
print_table
