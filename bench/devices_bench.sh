#!/usr/bin/env bash
# Speed of what a program does besides computing, each row against plain C or `cat` doing
# the same work: byte files written and read one byte at a time (C stdio), flood fills of
# one pixel and of the whole screen (a C fill), lines and numbers printed to a pipe (`cat`
# of the same bytes), and the start-up of an empty program (`lua5.4 -e ''`).
#
# Each figure is the median of RUNS runs (default 5; the start-up row STARTUP_RUNS, default
# 100, with the minimum beside it), ZIRKO's and the reference's taken in turn so that a
# change in the machine's load falls on both alike, on the same processor (BENCH_CPU,
# default the last one; empty: wherever the system puts them). The ratio is ZIRKO's time
# over the reference's (for the pipes: the reference's rate over ZIRKO's); a row is "ok"
# when it is at or below its target.
#   bench/devices_bench.sh [path/to/zirko]   (default: builds build-bench in Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-5}
startup_runs=${STARTUP_RUNS:-100}

. "$here/common.sh"
need lua5.4 lua5.4
zirko_binary "${1:-}"

# The script itself is pinned, so that what it starts is (taskset in front of each run
# would add its own start-up to every row); the reader of a pipe runs on the processor
# beside it.
reader=()
cpu=${BENCH_CPU-$(($(nproc) - 1))}
if [ -n "$cpu" ] && command -v taskset >/dev/null; then
  taskset -pc "$cpu" $$ >/dev/null
  if [ "$cpu" -gt 0 ]; then reader=(taskset -c $((cpu - 1))); fi
fi

# Everything runs in a directory of its own, beside the graphics driver; the C references
# are built there.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/data/SVGA256.BGI" "$work/"
for c in "$here"/devices/*.c; do
  cc -O2 -o "$work/$(basename "$c" .c)" "$c"
done
cd "$work"
dev=$here/devices
failed=0

# Runs a command, its output to $work/out (or into the pipe of one reader that drops it,
# started once for every run: a run's time is then its own, without the start of the
# process that reads it, which cat's many copies would not pay alike); a failing command
# is reported and fails the benchmark, but the table goes on.
run() {
  "$@" >out 2>err </dev/null || { echo "failed ($?): $* $(head -c 300 err)" >&2; failed=1; }
}
exec {pipe}> >("${reader[@]}" cat >/dev/null)
run_piped() {
  "$@" </dev/null 2>err >&"$pipe" || { echo "failed ($?): $* $(head -c 300 err)" >&2; failed=1; }
}
zk() { run "$zirko" --no-wait --stream --headless "$dev/$1.zk"; }
zk_piped() { run_piped "$zirko" --no-wait --stream "$dev/$1.zk"; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
smallest() { printf '%s\n' "$@" | sort -n | head -n 1; }

# in_turn N A B: the shell commands A and B run in turn N times; sets za and zb (and
# min_a, min_b) to the median (and the least) wall times in microseconds.
in_turn() {
  local n=$1 a=() b=() t0 i
  for ((i = 0; i < n; i++)); do
    t0=${EPOCHREALTIME/./}
    eval "$2"
    a+=($((${EPOCHREALTIME/./} - t0)))
    t0=${EPOCHREALTIME/./}
    eval "$3"
    b+=($((${EPOCHREALTIME/./} - t0)))
  done
  za=$(median "${a[@]}")
  zb=$(median "${b[@]}")
  min_a=$(smallest "${a[@]}")
  min_b=$(smallest "${b[@]}")
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
# rate COUNT MICROSECONDS UNIT: "93.0 M chars/s"
rate() { awk -v n="$1" -v us="$2" -v u="$3" 'BEGIN { printf "%.1f M %s/s", n / us, u }'; }

# row NAME NOW REFERENCE RATIO TARGET
row() {
  local verdict
  verdict=$(awk -v r="$4" -v t="$5" 'BEGIN { print r <= t ? "ok" : "over" }')
  printf '%-34s %20s %20s %8sx %6sx  %s\n' "$1" "$2" "$3" "$4" "$5" "$verdict"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# check NAME EXPECTED: NAME.zk prints EXPECTED (its own lines: after "[ок]", before "Все!!!").
check() {
  local got
  zk "$1"
  got=$(sed -n '/\[ок\]/,/Все!!!/p' out | sed '1d;$d')
  if [ "$got" != "$2" ]; then
    echo "$1: expected '$2', got '$got'" >&2
    failed=1
  fi
}

printf '%-34s %20s %20s %9s %7s\n' path now reference ratio target

# Byte files, written and read one byte at a time.
in_turn "$runs" 'zk files_write' 'run ./files_write c.dat'
cmp -s zirko.dat c.dat || { echo "files_write: ZIRKO's file differs from C's" >&2; failed=1; }
row "byte files, 1,000,000 bytes written" "$(ms "$za")" "$(ms "$zb") stdio" "$(ratio "$za" "$zb")" 3
cp c.dat read.dat
in_turn "$runs" 'zk files_read' 'run ./files_read read.dat'
check files_read "$(./files_read read.dat)"
row "byte files, 1,000,000 bytes read" "$(ms "$za")" "$(ms "$zb") stdio" "$(ratio "$za" "$zb")" 3

# Flood fills in the graphics mode, drawn in memory.
in_turn "$runs" 'zk fill_pixel' 'run ./fill pixel'
check fill_pixel "$(./fill pixel)"
row "100,000 flood fills of one pixel" "$(ms "$za")" "$(ms "$zb") C" "$(ratio "$za" "$zb")" 10
in_turn "$runs" 'zk fill_screen' 'run ./fill screen'
check fill_screen "$(./fill screen)"
row "100 full-screen flood fills" "$(ms "$za")" "$(ms "$zb") C" "$(ratio "$za" "$zb")" 1.5

# Console output to a pipe against cat of the same bytes. cat is given them enough times
# over (16 MB at least) that its rate is its throughput rather than its start-up; ZIRKO's
# time is the whole run's. pipe_row NAME PROGRAM TARGET [COUNT UNIT]: the rate in chars/s,
# or in COUNT UNIT per run.
pipe_row() {
  local bytes copies files=() i now
  "$zirko" --no-wait --stream "$dev/$2.zk" >"$2.txt" </dev/null
  bytes=$(stat -c %s "$2.txt")
  copies=$(((16000000 + bytes - 1) / bytes))
  for ((i = 0; i < copies; i++)); do files+=("$2.txt"); done
  in_turn "$runs" "zk_piped $2" 'run_piped cat "${files[@]}"'
  now=$(rate "${4:-$bytes}" "$za" "${5:-chars}")
  row "$1" "$now" "$(rate $((bytes * copies)) "$zb" chars) cat" "$(ratio "$za" $((zb / copies)))" "$3"
}
pipe_row "printing lines to a pipe" print_lines 5
pipe_row "number port to a pipe, 100,000" numbers 10 100000 numbers

# Start-up of an empty program.
printf 'PROGRAM\r\n' >empty.zk
in_turn "$startup_runs" 'run "$zirko" --no-wait --stream empty.zk' "run lua5.4 -e ''"
row "start-up, median of $startup_runs" "$(ms "$za")" "$(ms "$zb") lua5.4" "$(ratio "$za" "$zb")" 1
row "start-up, least of $startup_runs" "$(ms "$min_a")" "$(ms "$min_b") lua5.4" "$(ratio "$min_a" "$min_b")" 1

exit $failed
