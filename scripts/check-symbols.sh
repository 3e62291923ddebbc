#!/usr/bin/env bash
# The include rule at link time, which no forward declaration gets around: the objects of
# the machine (src/machine), the code image (src/image) and the language (src/loader,
# src/interp) use no symbol that a host (src/host) or the entry (src/*.cpp) defines; each
# uses none of a layer above it (machine, then image, then loader and interp, then the
# language server, src/lsp, which may use the entry's but no host's), and the
# loader and the interpreter use none of each other's. And no static initialiser does any work but its own variable's: none
# uses what another of the objects defines (a hook registered, another module's variable
# set), since the start-up order is InstallModules's (src/process_reset.cpp); the objects
# are the optimised build's, whose initialisers sit in .text.startup. Usage:
# check-symbols.sh OBJECT... (the library's objects, named by their source paths). Prints
# each symbol that breaks a rule and exits 1 if there is one.
set -euo pipefail
# Each symbol as "object type name"; strong definitions only (T D B R): inline functions
# and templates (weak) are defined in every object that uses them.
breaks=$(nm -A "$@" | awk '
  function layer(o) {
    if (o ~ /\/src\/machine\//) return "machine"
    if (o ~ /\/src\/image\//) return "image"
    if (o ~ /\/src\/loader\//) return "loader"
    if (o ~ /\/src\/interp\//) return "language"
    if (o ~ /\/src\/lsp\//) return "lsp"
    if (o ~ /\/src\/host\/[^\/]*$/) return "host"
    if (o ~ /\/src\/[^\/]*$/) return "entry"
    return "other"
  }
  {
    object = $1; sub(/:.*/, "", object)
    if (NF == 3 && $2 == "U") { used[++n] = $3; user[n] = object }
    else if (NF == 3 && $2 ~ /^[TDBR]$/) owner[$3] = layer(object)
  }
  END {
    # What each layer may not use; the host and the entry may use every layer.
    refused["machine"] = " image loader language lsp entry host "
    refused["image"] = " loader language lsp entry host "
    refused["loader"] = " language lsp entry host "
    refused["language"] = " loader lsp entry host "
    refused["lsp"] = " host "
    for (i = 1; i <= n; ++i) {
      from = owner[used[i]]; by = layer(user[i])
      if (from != "" && index(refused[by], " " from " ")) {
        o = user[i]; sub(/.*\/src\//, "", o)
        print o "\t" used[i] "\t" from
      }
    }
  }')
while IFS=$'\t' read -r object symbol from; do
  [ -n "$object" ] || continue
  echo "check-symbols: $object uses $(c++filt "$symbol") from the $from layer" >&2
done <<< "$breaks"
# Each static initialiser's use of a symbol as "object name", the names as relocations give
# them ("name-0x4"); those that are places in the object itself (.bss+8) left out.
startup=$(for o in "$@"; do
  objdump -r --section=.text.startup "$o" 2>/dev/null |
    awk -v o="$o" 'NF == 3 && $3 !~ /^\./ { sub(/[-+]0x[0-9a-f]+$/, "", $3); print o, $3 }' || true
done | sort -u)
early=$(nm -A "$@" | awk -v uses="$startup" '
  BEGIN { n = split(uses, u, "\n") }
  NF == 3 && $2 ~ /^[TDBR]$/ { o = $1; sub(/:.*/, "", o); owner[$3] = o }
  END {
    for (i = 1; i <= n; ++i) {
      split(u[i], w, " ")
      if ((w[2] in owner) && owner[w[2]] != w[1]) { o = w[1]; sub(/.*\/src\//, "", o); print o "\t" w[2] }
    }
  }')
while IFS=$'\t' read -r object symbol; do
  [ -n "$object" ] || continue
  echo "check-symbols: $object's static initialiser uses $(c++filt "$symbol"): install it in InstallModules" >&2
done <<< "$early"
[ -z "$breaks$early" ] || exit 1
echo "check-symbols: the machine, the image and the language use nothing of a host nor of a layer above;" \
     "the loader and the language nothing of each other;" \
     "no static initialiser uses another object's code or data"
