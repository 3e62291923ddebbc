#!/usr/bin/env bash
# The include rule's checker on a small tree: it names every include that breaks the rule,
# relative paths too, and passes the includes the rule allows.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{machine,loader,interp,host}
printf '#include "machine/console.h"\n#include <cstdint>\n' > "$work/machine/fine.cpp"
printf '#include "interp/machine_state.h"\n#include "machine/limits.h"\n' > "$work/loader/fine.cpp"
printf '#include <SDL2/SDL.h>\n#include "interp/machine_state.h"\n' > "$work/host/fine.cpp"
bash "$check" "$work" > /dev/null || { echo "FAILED: a tree that keeps the rule was refused"; exit 1; }

printf '#include "../host/terminal.h"\n' > "$work/machine/up.cpp"
printf '  #  include "loader/source_loader.h"\n' > "$work/machine/language.cpp"
printf '#include <SDL2/SDL.h>\n' > "$work/interp/sdl.cpp"
printf '#include "options.h"\n' > "$work/loader/options.cpp"
printf '#include <png.h>\n' > "$work/interp/png.cpp"
if out=$(bash "$check" "$work" 2>&1); then
  echo "FAILED: the breaks were not refused"
  exit 1
fi
status=0
for file in machine/up.cpp machine/language.cpp interp/sdl.cpp loader/options.cpp interp/png.cpp; do
  grep -q "check-includes: $file:1:" <<< "$out" || { echo "FAILED: $file is not named"; status=1; }
done
[ $status -eq 0 ] && echo "ok: every break named"
exit $status
