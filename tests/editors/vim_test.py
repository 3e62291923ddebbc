#!/usr/bin/env python3
"""Opens the examples and fixture.zk in a headless Vim with the tree's editors/vim first on
the runtime path, and checks that ftdetect makes them zirko files and that the syntax groups
at the places cases.py names, and on every line what the loader decides, are the right ones.
Exit status 77 (skipped) only when vim is missing."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

import cases

SKIP = 77

# Writes, for each file given, its filetype and the syntax group of every byte of every line.
PROBE = r"""
let out = []
for name in g:zirko_files
  execute 'edit ' . fnameescape(name)
  call add(out, 'file ' . &filetype)
  for lnum in range(1, line('$'))
    let row = []
    for col in range(1, strlen(getline(lnum)))
      call add(row, synIDattr(synID(lnum, col, 1), 'name'))
    endfor
    call add(out, join(row, ','))
  endfor
endfor
call writefile(out, g:zirko_out)
qa!
"""


def probe(top: str, names: list) -> dict:
    """Per file: its filetype and, per line, the group of each byte."""
    with tempfile.TemporaryDirectory(prefix="zirko-vim-") as work:
        script = os.path.join(work, "probe.vim")
        out = os.path.join(work, "out.txt")
        with open(script, "w") as f:
            f.write(PROBE)
        files = "[" + ",".join("'" + os.path.join(top, n).replace("'", "''") + "'" for n in names) + "]"
        cmd = ["vim", "-Es", "-N", "-u", "NONE", "-i", "NONE",
               "--cmd", "set rtp^=" + os.path.join(top, "editors", "vim"), "--cmd", "set encoding=utf-8",
               "-c", "filetype on", "-c", "syntax on",
               "-c", f"let g:zirko_files = {files}", "-c", f"let g:zirko_out = '{out}'", "-S", script]
        subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        with open(out, encoding="utf-8") as f:
            rows = f.read().split("\n")
    result, current = {}, None
    names = iter(names)
    for row in rows:
        if row.startswith("file "):
            current = next(names)
            result[current] = (row[5:], [])
        elif current is not None:
            result[current][1].append(row.split(",") if row else [])
    return result


def check(top: str) -> list:
    names = cases.all_files(top)
    groups = probe(top, names)
    checks, failures = cases.expectations(top)
    for name in names:
        if groups[name][0] != "zirko":
            failures.append(f"{name}: filetype {groups[name][0]!r}, not zirko")

    def look(name, number, index, kind):
        line = cases.read_lines(top, name)[number - 1]
        got = groups[name][1][number - 1][len(line[:index].encode("utf-8"))]  # Vim counts bytes
        want = cases.KINDS[kind][1]
        wrong = got != want if want else got in cases.HIGHLIGHTED_VIM_GROUPS
        return (got or "no group") if wrong else None

    return failures + cases.failures_of(checks, look)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--top", required=True, help="the source tree")
    a = ap.parse_args()
    if not shutil.which("vim"):
        print("vim is missing: skipped")
        return SKIP
    failures = check(os.path.abspath(a.top))
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
