#!/usr/bin/env bash
# The include rule of the layers: the emulated machine (src/machine) and the language
# (src/loader, src/interp) never include a host (src/host) nor the libraries only hosts use
# (SDL, ncurses, libpng); nor do they read the command line's settings (options.h), which
# the entry hands to each module when it sets it up. Only src/host and the entry (src/*.cpp)
# may. The machine sits below the language and includes none of it either: what it must ask
# the language (where a failing statement came from) it asks through a hook the language sets.
# A path relative to the including file ("../host/...") counts as the same include.
# Usage: check-includes.sh [SRC] (default: the project's src). Prints each break of the rule
# and exits 1 if there is one.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "${1:-$top/src}"
status=0
up='(\.\./)*'
while IFS= read -r hit; do
  echo "check-includes: $hit" >&2
  status=1
done < <(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$up(host/|options\.h|SDL|curses|ncurses|term\.h|png\.h)" \
           machine loader interp -r || true;
         grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$up(interp|loader)/" machine -r || true)
[ $status -eq 0 ] && echo "check-includes: the machine and the language include no host; the machine includes no language"
exit $status
