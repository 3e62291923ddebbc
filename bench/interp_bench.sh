#!/usr/bin/env bash
# Interpreter speed against Lua 5.4 and LuaJIT's interpreter (luajit -joff): each
# bench/interp/NAME.zk runs beside NAME.lua (the same algorithm, the same output), under
# both; LuaJIT runs NAME.luajit.lua instead where there is one (for what Lua 5.4 has and
# LuaJIT lacks, such as the integer operators). The time ratios are printed (ZIRKO / Lua,
# ZIRKO / LuaJIT: below 1 means ZIRKO is faster). The first row is the start-up of each on
# an empty program, part of every other row's time.
#
# Each time is the best of RUNS runs (default 5), the three programs taken in turn so
# that a change in the machine's load falls on all alike, and all run on the same
# processor (BENCH_CPU, default the last one; empty: wherever the system puts them).
#   bench/interp_bench.sh [path/to/zirko]   (default: builds build-bench in Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-5}

. "$here/common.sh"
need lua5.4 lua5.4
need luajit luajit
zirko_binary "${1:-}"

pin=()
cpu=${BENCH_CPU-$(($(nproc) - 1))}
if [ -n "$cpu" ] && command -v taskset >/dev/null; then pin=(taskset -c "$cpu"); fi

# Wall time of one run in nanoseconds; the program's output goes to $2.
run_ns() {
  local out=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "${pin[@]}" "$@" >"$out" 2>&1 </dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Best times of a ZIRKO program, a Lua one and a LuaJIT one, run in turn; sets tz, tl and
# tj (seconds).
best_of() {
  local zk=$1 lua=$2 luajit=$3 bz= bl= bj= n
  for _ in $(seq "$runs"); do
    n=$(run_ns "$outz" "$zirko" --no-wait --stream "$zk")
    if [ -z "$bz" ] || [ "$n" -lt "$bz" ]; then bz=$n; fi
    n=$(run_ns "$outl" lua5.4 "$lua")
    if [ -z "$bl" ] || [ "$n" -lt "$bl" ]; then bl=$n; fi
    n=$(run_ns "$outj" luajit -joff "$luajit")
    if [ -z "$bj" ] || [ "$n" -lt "$bj" ]; then bj=$n; fi
  done
  tz=$(seconds "$bz")
  tl=$(seconds "$bl")
  tj=$(seconds "$bj")
}

row() {
  printf '%-8s %8ss %8ss %8ss %8s %8s\n' "$1" "$tz" "$tl" "$tj" "$(ratio "$tz" "$tl")" "$(ratio "$tz" "$tj")"
}

outz=$(mktemp)
outl=$(mktemp)
outj=$(mktemp)
empty=$(mktemp -d)
trap 'rm -f "$outz" "$outl" "$outj"; rm -rf "$empty"' EXIT
printf '%-8s %9s %9s %9s %8s %8s\n' bench zirko lua luajit /lua /luajit
# Start-up alone (an empty program each), which short benchmarks include.
printf 'PROGRAM\r\n' >"$empty/empty.zk"
: >"$empty/empty.lua"
best_of "$empty/empty.zk" "$empty/empty.lua" "$empty/empty.lua"
row "(start)"
status=0
for zk in "$here"/interp/*.zk; do
  name=$(basename "$zk" .zk)
  lua=$here/interp/$name.lua
  luajit=$here/interp/$name.luajit.lua
  [ -f "$luajit" ] || luajit=$lua
  best_of "$zk" "$lua" "$luajit"
  # The program's own lines: after "[ок]", before "Все!!!".
  got=$(sed -n '/\[ок\]/,/Все!!!/p' "$outz" | sed '1d;$d')
  want=$(cat "$outl")
  if [ "$got" != "$want" ]; then
    echo "$name: ZIRKO printed '$got', Lua '$want'" >&2
    status=1
  fi
  if [ "$(cat "$outj")" != "$want" ]; then
    echo "$name: LuaJIT printed '$(cat "$outj")', Lua '$want'" >&2
    status=1
  fi
  row "$name"
done
exit $status
