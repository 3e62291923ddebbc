#!/usr/bin/env bash
# The include rule of the layers. The emulated machine (src/machine), the code image
# (src/image) and the language (src/loader, src/interp) never include a host (src/host) nor
# the libraries only hosts use (SDL, ncurses, libpng); nor do they read the command line's
# settings (options.h), which the entry hands to each module when it sets it up. Only
# src/host and the entry (src/*.cpp) may. Below the language, from the bottom: the machine,
# which includes none of the others (what it must ask the language, where a failing statement
# came from, it asks through a hook the language sets), then the image, which includes only
# the machine. The loader writes the image and the language runs it: neither includes the
# other. And no circle of includes runs between the folders.
# The language server (src/lsp) stands beside the entry, above the loader and the image, and
# includes no host either; nothing below it includes it.
# A path relative to the including file ("../host/...") counts as the same include.
# Usage: check-includes.sh [SRC] (default: the project's src). Prints each break of the rule
# and exits 1 if there is one.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${1:-$top/src}"
status=0
up='(\.\./)*'
include="^[[:space:]]*#[[:space:]]*include[[:space:]]*"
# The folders of the source tree that a folder's files may not include.
refused() {
  grep -nE "$include\"$up($2)/" "$1" -r 2>/dev/null || true
}
while IFS= read -r hit; do
  echo "check-includes: $hit" >&2
  status=1
done < <(grep -nE "$include[\"<]$up(host/|options\.h|SDL|curses|ncurses|term\.h|png\.h)" \
           machine image loader interp lsp -r 2>/dev/null || true
         refused machine 'image|loader|interp|lsp'
         refused image 'loader|interp|lsp'
         refused loader 'interp|lsp'
         refused interp 'loader|lsp'
         refused host lsp)
# Each include of another folder as an edge "from to"; tsort names a circle if there is one.
edges=$(grep -rEo "$include\"$up[a-z_]+/" --include='*.cpp' --include='*.h' . 2>/dev/null |
  sed -E 's|^\./([a-z_]+)/.*"(\.\./)*([a-z_]+)/$|\1 \3|;t;d' | awk '$1 != $2' | sort -u || true)
loop=
[ -z "$edges" ] || loop=$(tsort <<< "$edges" 2>&1 >/dev/null || true)
if [ -n "$loop" ]; then
  echo "check-includes: the folders include each other in a circle:" >&2
  grep -v 'input contains a loop' <<< "$loop" | sed 's/^tsort: /  /' >&2
  status=1
fi
[ $status -eq 0 ] && echo "check-includes: the machine, the image and the language include no host; each layer" \
  "includes only those below it; the loader and the language include each other not; no circle between folders"
exit $status
