#!/usr/bin/env bash
# The include rule at link time, which no forward declaration gets around: the objects of
# the machine (src/machine) and of the language (src/loader, src/interp) use no symbol that
# a host (src/host) or the entry (src/*.cpp) defines, and the machine's use none that the
# language defines. Usage: check-symbols.sh OBJECT... (the library's objects, named by
# their source paths). Prints each symbol that breaks the rule and exits 1 if there is one.
set -euo pipefail
# Each symbol as "object type name"; strong definitions only (T D B R): inline functions
# and templates (weak) are defined in every object that uses them.
breaks=$(nm -A "$@" | awk '
  function layer(o) {
    if (o ~ /\/src\/machine\//) return "machine"
    if (o ~ /\/src\/(loader|interp)\//) return "language"
    if (o ~ /\/src\/(host\/)?[^\/]*$/) return "host"
    return "other"
  }
  {
    object = $1; sub(/:.*/, "", object)
    if (NF == 3 && $2 == "U") { used[++n] = $3; user[n] = object }
    else if (NF == 3 && $2 ~ /^[TDBR]$/) owner[$3] = layer(object)
  }
  END {
    for (i = 1; i <= n; ++i) {
      from = owner[used[i]]; by = layer(user[i])
      if ((by == "machine" || by == "language") && from == "host" || by == "machine" && from == "language") {
        o = user[i]; sub(/.*\/src\//, "", o)
        print o "\t" used[i] "\t" from
      }
    }
  }')
while IFS=$'\t' read -r object symbol from; do
  [ -n "$object" ] || continue
  echo "check-symbols: $object uses $(c++filt "$symbol") from the $from layer" >&2
done <<< "$breaks"
[ -z "$breaks" ] || exit 1
echo "check-symbols: the machine and the language use nothing of a host; the machine nothing of the language"
