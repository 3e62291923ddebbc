#!/usr/bin/env bash
# The include rule's checker on a small tree: it names every include that breaks the rule,
# relative paths too, and a circle of includes between folders; it passes the includes the
# rule allows.
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{machine,image,loader,interp,host,audio,video}
printf '#include "machine/console.h"\n#include <cstdint>\n' > "$work/machine/fine.cpp"
printf '#include "image/code_image.h"\n#include "machine/limits.h"\n' > "$work/loader/fine.cpp"
printf '#include "machine/limits.h"\n' > "$work/image/fine.cpp"
printf '#include "../image/source_map.h"\n#include "interp/executor.h"\n' > "$work/interp/fine.cpp"
printf '#include "audio/mixer.h"\n' > "$work/video/fine.cpp"
printf '#include <SDL2/SDL.h>\n#include "interp/data_cells.h"\n' > "$work/host/fine.cpp"
bash "$check" "$work" > /dev/null || { echo "FAILED: a tree that keeps the rule was refused"; exit 1; }

printf '#include "../host/terminal.h"\n' > "$work/machine/up.cpp"
printf '  #  include "loader/source_loader.h"\n' > "$work/machine/language.cpp"
printf '#include <SDL2/SDL.h>\n' > "$work/interp/sdl.cpp"
printf '#include "options.h"\n' > "$work/loader/options.cpp"
printf '#include <png.h>\n' > "$work/interp/png.cpp"
printf '#include "interp/data_cells.h"\n' > "$work/loader/language.cpp"
printf '#include "../loader/source_loader.h"\n' > "$work/interp/loader.cpp"
printf '#include "interp/executor.h"\n' > "$work/image/language.cpp"
printf '#include "image/code_image.h"\n' > "$work/machine/image.cpp"
printf '#include "video/frame.h"\n' > "$work/audio/circle.cpp"
if out=$(bash "$check" "$work" 2>&1); then
  echo "FAILED: the breaks were not refused"
  exit 1
fi
status=0
for file in machine/up.cpp machine/language.cpp interp/sdl.cpp loader/options.cpp interp/png.cpp \
            loader/language.cpp interp/loader.cpp image/language.cpp machine/image.cpp; do
  grep -q "check-includes: $file:1:" <<< "$out" || { echo "FAILED: $file is not named"; status=1; }
done
grep -q "check-includes: the folders include each other in a circle" <<< "$out" || { echo "FAILED: the circle is not named"; status=1; }
grep -qx "  audio" <<< "$out" && grep -qx "  video" <<< "$out" || { echo "FAILED: the circle's folders are not named"; status=1; }
[ $status -eq 0 ] && echo "ok: every break named"
exit $status
