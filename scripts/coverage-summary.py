#!/usr/bin/env python3
"""Line and branch coverage per folder of src/, from `llvm-cov export -summary-only` on stdin.

Usage: llvm-cov export -summary-only ... | coverage-summary.py SRC_DIR [--files]
With --files, every file under each folder too, least covered first.
"""
import json
import os
import sys


def percent(covered: int, count: int) -> str:
    return f"{100.0 * covered / count:5.1f}%" if count else "    -"


def main() -> int:
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 64
    src = os.path.realpath(args[0])
    files = json.load(sys.stdin)["data"][0]["files"]
    folders = {}
    per_file = {}
    for f in files:
        path = os.path.realpath(f["filename"])
        if not path.startswith(src + os.sep):
            continue
        rel = os.path.relpath(path, src)
        folder = "src/" + (os.path.dirname(rel) or ".")
        s = f["summary"]
        counts = (s["lines"]["covered"], s["lines"]["count"], s["branches"]["covered"], s["branches"]["count"])
        total = folders.setdefault(folder, [0, 0, 0, 0])
        for i, n in enumerate(counts):
            total[i] += n
        per_file.setdefault(folder, []).append((rel, counts))
    print(f"{'folder':<14} {'lines':>7} {'of':>6} {'branches':>9} {'of':>6}")
    everything = [0, 0, 0, 0]
    for folder in sorted(folders):
        lc, ln, bc, bn = folders[folder]
        for i, n in enumerate(folders[folder]):
            everything[i] += n
        print(f"{folder:<14} {percent(lc, ln):>7} {ln:>6} {percent(bc, bn):>9} {bn:>6}")
        if "--files" in sys.argv:
            for rel, (flc, fln, fbc, fbn) in sorted(per_file[folder], key=lambda e: e[1][0] / max(e[1][1], 1)):
                print(f"  {rel:<28} {percent(flc, fln):>7} {fln - flc:>5} lines not run {percent(fbc, fbn):>9}")
    lc, ln, bc, bn = everything
    print(f"{'all of src/':<14} {percent(lc, ln):>7} {ln:>6} {percent(bc, bn):>9} {bn:>6}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
