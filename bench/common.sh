# Shared by the benchmark scripts (sourced): root is the project's top directory.

# need COMMAND PACKAGE: installs PACKAGE with apt-get when COMMAND is missing.
need() {
  command -v "$1" >/dev/null && return 0
  echo "$1 is missing; installing $2" >&2
  if [ "$(id -u)" = 0 ]; then apt-get update -qq && apt-get install -y -qq "$2" >/dev/null
  else sudo apt-get update -qq && sudo apt-get install -y -qq "$2" >/dev/null; fi
}

# zirko_binary [PATH]: sets zirko to PATH made absolute, or to build-bench's zirko, built
# in Release.
zirko_binary() {
  zirko=${1:-}
  if [ -z "$zirko" ]; then
    cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DZIRKO_TESTS=OFF >/dev/null
    cmake --build "$root/build-bench" -j8 --target zirko >/dev/null
    zirko=$root/build-bench/zirko
  fi
  zirko=$(cd "$(dirname "$zirko")" && pwd)/$(basename "$zirko")
}
