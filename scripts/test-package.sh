#!/usr/bin/env bash
# Builds the Debian package in its own build directory (installed under /usr, with Debian's
# hardening flags), checks it with lintian and looks at what it holds, installs it, runs the
# installed binary and checks the man page and the driver, then removes it again.
# Needs root (dpkg -i); `./dev package` installs lintian and the build packages first.
set -euo pipefail
# The package's directories take their modes from the umask, so it is set as
# dpkg-buildpackage sets it, whoever builds.
umask 022
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZIRKO_PKG_BUILD:-$top/build-pkg}
cd "$top"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZIRKO_TESTS=OFF \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/zirko_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zirko_*.deb)
echo "package: $deb"

contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/zirko usr/share/zirko/SVGA256.BGI usr/share/man/man1/zirko.1.gz \
         usr/share/doc/zirko/copyright usr/share/doc/zirko/changelog.gz \
         usr/share/applications/zirko.desktop usr/share/mime/packages/zirko.xml \
         usr/share/zirko/editors/textmate/zirko.tmLanguage.json usr/share/zirko/editors/vscode/package.json \
         usr/share/zirko/editors/vscode/language-configuration.json \
         usr/share/zirko/editors/vscode/syntaxes/zirko.tmLanguage.json \
         usr/share/zirko/editors/vim/syntax/zirko.vim usr/share/zirko/editors/vim/ftdetect/zirko.vim \
         usr/share/vim/vimfiles/syntax/zirko.vim usr/share/vim/vimfiles/ftdetect/zirko.vim; do
  grep -q " \./$f\$" <<<"$contents" || { echo "package lacks /$f" >&2; exit 1; }
done
# The libraries the binary links come from dpkg-shlibdeps (the C library alone: the C++ runtime
# is linked in); those it opens on first use are recommended.
grep -q 'libc6' <<<"$(dpkg-deb --field "$deb" Depends)" || { echo "Depends lacks the linked libraries" >&2; exit 1; }
if grep -q 'libstdc++' <<<"$(dpkg-deb --field "$deb" Depends)"; then echo "the C++ runtime is not linked in" >&2; exit 1; fi
for lib in libsdl2-2.0-0 libncursesw6 libpng16-16; do
  grep -q "$lib" <<<"$(dpkg-deb --field "$deb" Recommends)" || { echo "Recommends lacks $lib" >&2; exit 1; }
done
# Every tag fails, the informational and pedantic ones included.
lintian --info --display-info --pedantic --fail-on error,warning,info,pedantic "$deb"
# The desktop entry without a single remark, hints included.
remarks=$(desktop-file-validate "$top/data/zirko.desktop")
[ -z "$remarks" ] || { echo "$remarks" >&2; exit 1; }

dpkg -i "$deb" >/dev/null
trap 'dpkg -r zirko >/dev/null' EXIT
work=$(mktemp -d)
cd "$work"
/usr/bin/zirko --version
printf 'PROGRAM\n[installed]\n' > p.zk
/usr/bin/zirko --no-wait p.zk | grep -q installed
# Without a driver in the current directory the installed binary names the shipped one.
printf 'PROGRAM\n~(1)(1)\n' > g.zk
if /usr/bin/zirko --no-wait --headless g.zk >/dev/null 2>err.txt; then
  echo "the graphics mode opened without SVGA256.BGI" >&2; exit 1
fi
grep -q /usr/share/zirko/SVGA256.BGI err.txt || { echo "no mention of the shipped driver:" >&2; cat err.txt >&2; exit 1; }
/usr/bin/zirko --write-driver >/dev/null && cmp SVGA256.BGI /usr/share/zirko/SVGA256.BGI
# dpkg's triggers have put the type of *.zk and the entry that opens it into the caches
# file managers read.
grep -qx 'text/x-zirko:\*\.zk' <(cut -d: -f2- /usr/share/mime/globs2) ||
  { echo "the MIME database has no text/x-zirko for *.zk" >&2; exit 1; }
grep -qx 'text/x-zirko=zirko.desktop;' /usr/share/applications/mimeinfo.cache ||
  { echo "no desktop entry opens text/x-zirko" >&2; exit 1; }
# Debian's vim reads the installed syntax for every user, without a vimrc.
if command -v vim >/dev/null; then
  vim -Es -N -u NONE -i NONE -c 'filetype on' -c 'syntax on' -c 'edit p.zk' \
      -c 'if &filetype !=# "zirko" || synIDattr(synID(2, 1, 1), "name") !=# "zirkoPrint" | cquit | endif' -c 'qa!' ||
    { echo "the installed vim files do not highlight p.zk" >&2; exit 1; }
fi
man -w zirko >/dev/null 2>&1 || test -f /usr/share/man/man1/zirko.1.gz
zcat /usr/share/man/man1/zirko.1.gz | grep -q '^\.I /usr/share/zirko/SVGA256.BGI$' ||
  { echo "the man page does not name /usr/share/zirko/SVGA256.BGI" >&2; exit 1; }
cd /
rm -rf "$work"
echo "package installs and runs"
