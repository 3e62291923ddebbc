#!/usr/bin/env bash
# Interpreter speed against Lua 5.4: each bench/interp/NAME.zk runs beside NAME.lua (the
# same algorithm, the same output), best of three runs each (RUNS=N for more), and the
# time ratio is printed (ZIRKO / Lua: below 1 means ZIRKO is faster). The first row is
# the start-up of each on an empty program, part of every other row's time.
#   bench/interp_bench.sh [path/to/zirko]   (default: builds build-bench in Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
runs=${RUNS:-3}

if ! command -v lua5.4 >/dev/null; then
  echo "lua5.4 is missing; installing it" >&2
  if [ "$(id -u)" = 0 ]; then apt-get update -qq && apt-get install -y -qq lua5.4 >/dev/null
  else sudo apt-get update -qq && sudo apt-get install -y -qq lua5.4 >/dev/null; fi
fi

zirko=${1:-}
if [ -z "$zirko" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZIRKO_TESTS=OFF >/dev/null
  cmake --build "$root/build-bench" -j8 --target zirko >/dev/null
  zirko=$root/build-bench/zirko
fi

# Best wall time of $runs runs, in seconds; the program's output goes to $out.
best() {
  local best_ns=
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >"$out" 2>&1 </dev/null
    t1=$(date +%s%N)
    local ns=$((t1 - t0))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

out=$(mktemp)
empty=$(mktemp -d)
trap 'rm -f "$out"; rm -rf "$empty"' EXIT
printf '%-8s %9s %9s %8s\n' bench zirko lua ratio
# Start-up alone (an empty program each), which short benchmarks include: ZIRKO loads
# the SDL2 libraries and what they need.
printf 'PROGRAM\r\n' >"$empty/empty.zk"
: >"$empty/empty.lua"
tz=$(best "$zirko" --no-wait --stream "$empty/empty.zk")
tl=$(best lua5.4 "$empty/empty.lua")
printf '%-8s %8ss %8ss %8s\n' "(start)" "$tz" "$tl" "$(awk -v a="$tz" -v b="$tl" 'BEGIN { printf "%.2f", a / b }')"
status=0
for zk in "$here"/interp/*.zk; do
  name=$(basename "$zk" .zk)
  lua=$here/interp/$name.lua
  tz=$(best "$zirko" --no-wait --stream "$zk")
  # The program's own lines: after "[ок]", before "Все!!!".
  got=$(sed -n '/\[ок\]/,/Все!!!/p' "$out" | sed '1d;$d')
  tl=$(best lua5.4 "$lua")
  want=$(cat "$out")
  if [ "$got" != "$want" ]; then
    echo "$name: ZIRKO printed '$got', Lua '$want'" >&2
    status=1
  fi
  printf '%-8s %8ss %8ss %8s\n' "$name" "$tz" "$tl" "$(awk -v a="$tz" -v b="$tl" 'BEGIN { printf "%.2f", a / b }')"
done
exit $status
