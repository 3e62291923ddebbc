#!/bin/sh
# Builds and runs the loader benchmark against the library of a build directory.
# Usage: bench/loader_bench.sh [BUILD_DIR]   (default: build-bench, configured as Release)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZIRKO_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target zirko_lib -j8 >/dev/null
c++ -std=c++20 -O2 -Wall -Wextra -I"$root/src" "$root/bench/loader_bench.cpp" "$build/libzirko_lib.a" \
  $(pkg-config --libs ncursesw sdl2 libpng) -o "$build/loader_bench"
"$build/loader_bench"
