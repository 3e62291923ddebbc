#!/usr/bin/env bash
# Builds the Debian package in its own build directory (installed under /usr, with Debian's
# hardening flags), checks it with lintian and looks at what it holds, then installs it in a
# throwaway root, runs the installed binary and checks the man page, the driver and the
# desktop entry. The system's own packages stay as they were, a zirko installed before
# included: the throwaway root is the system seen through overlays, in a mount namespace of
# its own, which goes with the last process in it. Where no namespace can be made (a
# container without the right), the package is installed for real and removed again, which
# is refused when a zirko is installed already.
# Needs root (dpkg -i); `./dev package` installs lintian and the build packages first.
set -euo pipefail
# The package's directories take their modes from the umask, so it is set as
# dpkg-buildpackage sets it, whoever builds.
umask 022
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ZIRKO_PKG_BUILD:-$top/build-pkg}
cd "$top"
# What dpkg writes to: the package's files, its database and logs, the caches its triggers
# update.
written=(/usr /etc /var)
no_root=75  # the throwaway root could not be made; nothing was changed

# check_installed DEB: installs the package and runs what it installed.
check_installed() {
  local deb=$1 work
  dpkg -i "$deb" >/dev/null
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
  # The manual: the reference in both languages' man pages, the HTML with its scripts (links
  # into libjs-sphinxdoc) there.
  [ "$(man -w zirko-language 2>/dev/null)" = /usr/share/man/man7/zirko-language.7.gz ] &&
    [ "$(man -w -L ru zirko-language 2>/dev/null)" = /usr/share/man/ru/man7/zirko-language.7.gz ] ||
    { echo "man does not find zirko-language(7) in English and Russian" >&2; exit 1; }
  for language in en ru; do
    for f in index.html _static/searchtools.js _static/jquery.js _static/language_data.js; do
      test -s "/usr/share/doc/zirko/manual/$language/$f" ||
        { echo "the installed manual lacks $language/$f (or its link is broken)" >&2; exit 1; }
    done
  done
  # man -L ru finds the Russian page, which names the installed places too.
  for page in zirko zirko-lsp; do
    ! command -v man >/dev/null || [ "$(man -L ru -w $page)" = /usr/share/man/ru/man1/$page.1.gz ] ||
      { echo "man -L ru $page does not find /usr/share/man/ru/man1/$page.1.gz" >&2; exit 1; }
  done
  zcat /usr/share/man/ru/man1/zirko.1.gz | grep -qx '\\fI/usr/share/zirko/SVGA256.BGI\\fP' ||
    { echo "the Russian man page does not name /usr/share/zirko/SVGA256.BGI" >&2; exit 1; }
  # A file manager opens a program in a long nested folder with its USES file and driver.
  python3 "$top/tests/setup/desktop_open.py" --entry /usr/share/applications/zirko.desktop \
          --bindir /usr/bin --driver /usr/share/zirko/SVGA256.BGI
  cd /
  rm -rf "$work"
}

# Inside the mount namespace: each written tree under an overlay whose changes go to a
# tmpfs, then the checks.
if [ "${1:-}" = --in-throwaway-root ]; then
  scratch=$3
  mount -t tmpfs zirko-package-test "$scratch" || exit $no_root
  for d in "${written[@]}"; do
    mkdir -p "$scratch/$d/changes" "$scratch/$d/work"
    mount -t overlay overlay -o "lowerdir=$d,upperdir=$scratch/$d/changes,workdir=$scratch/$d/work" "$d" ||
      exit $no_root
  done
  check_installed "$2"
  exit 0
fi

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZIRKO_TESTS=OFF -DZIRKO_MANUAL=ON \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/zirko_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/zirko_*.deb)
echo "package: $deb"

contents=$(dpkg-deb --contents "$deb")
for f in usr/bin/zirko usr/bin/zirko-lsp usr/share/zirko/SVGA256.BGI usr/share/man/man1/zirko.1.gz \
         usr/share/man/ru/man1/zirko.1.gz usr/share/man/man1/zirko-lsp.1.gz usr/share/man/ru/man1/zirko-lsp.1.gz \
         usr/share/zirko/editors/vscode/extension.js usr/share/zirko/editors/vscode/package.nls.ru.json \
         usr/share/doc/zirko/copyright usr/share/doc/zirko/changelog.gz \
         usr/share/applications/zirko.desktop usr/share/mime/packages/zirko.xml \
         usr/share/zirko/editors/textmate/zirko.tmLanguage.json usr/share/zirko/editors/vscode/package.json \
         usr/share/zirko/editors/vscode/language-configuration.json \
         usr/share/zirko/editors/vscode/syntaxes/zirko.tmLanguage.json \
         usr/share/zirko/editors/vim/syntax/zirko.vim usr/share/zirko/editors/vim/ftdetect/zirko.vim \
         usr/share/vim/vimfiles/syntax/zirko.vim usr/share/vim/vimfiles/ftdetect/zirko.vim \
         usr/share/doc/zirko/manual/en/index.html usr/share/doc/zirko/manual/ru/index.html \
         usr/share/man/man7/zirko-language.7.gz usr/share/man/ru/man7/zirko-language.7.gz \
         usr/share/doc-base/zirko-manual-en usr/share/doc-base/zirko-manual-ru; do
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

# The state of zirko on the system, to be found unchanged at the end.
installed() { dpkg-query -W -f='${db:Status-Status}' zirko 2>/dev/null | grep -qx installed; }
state() {
  if installed; then dpkg-query -W -f='${Version}\n' zirko; else echo "not installed"; fi
  sha256sum /usr/bin/zirko 2>/dev/null || true
}
before=$(state)
if unshare --mount --propagation private true 2>/dev/null; then
  scratch=$(mktemp -d)
  status=0
  unshare --mount --propagation private bash "$0" --in-throwaway-root "$deb" "$scratch" || status=$?
  rmdir "$scratch"
else
  status=$no_root
fi
if [ $status -eq $no_root ]; then
  if installed; then
    echo "no throwaway root can be made here, and installing would replace the zirko installed" >&2
    echo "($(dpkg-query -W -f='${Version}' zirko)): remove it to run the package test" >&2
    exit 1
  fi
  echo "package: no throwaway root here; installing for real, removing at the end" >&2
  trap 'dpkg -r zirko >/dev/null' EXIT
  check_installed "$deb"
  trap - EXIT
  dpkg -r zirko >/dev/null
elif [ $status -ne 0 ]; then
  exit $status
fi
after=$(state)
if [ "$after" != "$before" ]; then
  printf 'the package test changed the system'"'"'s zirko:\n%s\nwhere it was:\n%s\n' "$after" "$before" >&2
  exit 1
fi
echo "package installs and runs; the system's zirko is as it was ($(head -n 1 <<<"$before"))"
