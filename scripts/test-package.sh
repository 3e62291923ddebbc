#!/usr/bin/env bash
# Builds the Debian package in its own build directory (installed under /usr), installs it,
# runs the installed binary on a program and checks the man page and the driver, then
# removes it again. Needs root (dpkg -i).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZIRKO_PKG_BUILD:-$top/build-pkg}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZIRKO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/zirko_*.deb | head -n 1)
echo "package: $deb"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/zirko ./usr/share/zirko/SVGA256.BGI ./usr/share/man/man1/zirko.1; do
  grep -q "$f" <<<"$contents" || { echo "package lacks $f" >&2; exit 1; }
done
dpkg -i "$deb" >/dev/null
trap 'dpkg -r zirko >/dev/null' EXIT
work=$(mktemp -d)
cd "$work"
/usr/bin/zirko --version
printf 'PROGRAM\n[installed]\n' > p.zk
/usr/bin/zirko --no-wait p.zk | grep -q installed
/usr/bin/zirko --write-driver >/dev/null && cmp SVGA256.BGI /usr/share/zirko/SVGA256.BGI
man -w zirko >/dev/null 2>&1 || test -f /usr/share/man/man1/zirko.1
rm -rf "$work"
echo "package installs and runs"
