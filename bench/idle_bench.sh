#!/usr/bin/env bash
# Idle CPU of the real application under Xvfb and openbox: started with
# --hidden on a library of PROMPTS prompts, left to settle, then the CPU time
# of the application and each of its WebKit processes over SECONDS, printed
# as a percentage of one core per process and in total (target: 0.0).
#   bench/idle_bench.sh [build dir] [seconds] [prompts] [settle seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-60}
prompts=${3:-10000}
settle=${4:-45}
source "$root/tests/x11/lib.sh"
CORVELLA_APP="$build/shell/corvella"

start_desktop
export HOME="$x11_tmp/home"
export XDG_CONFIG_HOME="$HOME/config" XDG_DATA_HOME="$HOME/data" XDG_CACHE_HOME="$HOME/cache"
mkdir -p "$HOME"
if ((prompts > 0)); then "$root/bench/seed_library.sh" "$build" "$prompts"; fi
start_app --hidden

# The session's processes: the application and the WebKit processes it started.
session_pids() { ps -o pid= --sid "$app_pid" | tr -d ' '; }
# utime + stime in clock ticks.
ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat" 2>/dev/null || echo 0; }
name_of() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | awk '{n=$1; sub(/.*\//, "", n); print n}'; }

wait_until 60 pgrep -s "$app_pid" -f WebKitWebProcess || fail "no web process started"
sleep "$settle"  # start-up work (page loads, first queries) is not idle time
declare -A before
for pid in $(session_pids); do before[$pid]=$(ticks "$pid"); done
start=$(date +%s.%N)
sleep "$seconds"
end=$(date +%s.%N)
hz=$(getconf CLK_TCK)
total=0
for pid in $(session_pids); do
  [[ -n ${before[$pid]:-} ]] || continue
  used=$(($(ticks "$pid") - before[$pid]))
  total=$((total + used))
  awk -v u="$used" -v hz="$hz" -v s="$start" -v e="$end" -v n="$(name_of "$pid")" -v p="$pid" \
    'BEGIN {printf "idle_cpu_percent %-24s %6d %5.2f (%d ticks)\n", n, p, 100 * u / hz / (e - s), u}'
done
awk -v u="$total" -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN {printf "idle_cpu_percent_total %.2f over %.0f s (%d ticks)\n", 100 * u / hz / (e - s), e - s, u}'
