#!/usr/bin/env bash
# The cost of --window: 50,000 lines printed into the window against the same lines on the
# stream to /dev/null (target: at most 1.5x; also net of each one's start-up, an empty
# program's time; the window opens beside the run), and the processor time of a key wait in the
# window over 5 seconds (target: under 2% of one core). Needs a display: run it under
# xvfb-run when there is none. Times are the median of RUNS runs (default 5).
#   bench/window_bench.sh [path/to/zirko]   (default: builds build-bench in Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-5}

. "$here/common.sh"
zirko_binary "${1:-}"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || { echo "window_bench: no display; try xvfb-run -a $0" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
dev=$here/window

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
elapsed() {  # microseconds of one run of the command
  local t0=${EPOCHREALTIME/./}
  "$@" </dev/null >/dev/null 2>&1
  echo $((${EPOCHREALTIME/./} - t0))
}

windowed=() streamed=() empty_windowed=() empty_streamed=()
for ((i = 0; i < runs; i++)); do
  windowed+=("$(elapsed "$zirko" --no-wait --window "$dev/lines.zk")")
  streamed+=("$(elapsed "$zirko" --no-wait --stream "$dev/lines.zk")")
  empty_windowed+=("$(elapsed "$zirko" --no-wait --window "$dev/empty.zk")")
  empty_streamed+=("$(elapsed "$zirko" --no-wait --stream "$dev/empty.zk")")
done
w=$(median "${windowed[@]}")
s=$(median "${streamed[@]}")
ew=$(median "${empty_windowed[@]}")
es=$(median "${empty_streamed[@]}")
awk -v w="$w" -v s="$s" -v ew="$ew" -v es="$es" 'BEGIN {
  r = w / s; n = (w - ew) / (s - es)
  printf "50,000 lines: --window %.1f ms, stream to /dev/null %.1f ms: %.2fx (target 1.5x) %s\n", w / 1000, s / 1000, r, r <= 1.5 ? "ok" : "over"
  printf "start-up (empty program): --window %.1f ms, stream %.1f ms\n", ew / 1000, es / 1000
  printf "50,000 lines net of start-up: --window %.1f ms, stream %.1f ms: %.2fx (target 1.5x) %s\n", (w - ew) / 1000, (s - es) / 1000, n, n <= 1.5 ? "ok" : "over"
}'

# Idle: the process's user and system time over 5 seconds of a key wait.
"$zirko" --no-wait --window "$dev/key_wait.zk" </dev/null >/dev/null 2>&1 &
pid=$!
sleep 1
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
t0=$(ticks)
sleep 5
t1=$(ticks)
kill "$pid"
wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v t="$((t1 - t0))" -v hz="$hz" 'BEGIN { p = 100 * t / hz / 5; printf "key wait in the window: %.2f%% of one core over 5 s (target 2%%) %s\n", p, p < 2 ? "ok" : "over" }'
