#!/usr/bin/env python3
"""The man page in the tree reads as it stands: no build placeholder (@NAME@) in it, and
man renders it, and each translated page the build writes, without a warning (where man is
installed). Every long option --help lists
has its entry in the man page and in the README's table.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--zirko", required=True)
    ap.add_argument("--top", required=True)
    ap.add_argument("--page", action="append", default=[], help="a translated page the build writes")
    a = ap.parse_args()
    page = os.path.join(a.top, "docs", "zirko.1")
    failures = []
    with open(page, encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(a.top, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    for placeholder in sorted(set(re.findall(r"@[A-Za-z_][A-Za-z0-9_]*@", text))):
        failures.append(f"docs/zirko.1 shows the placeholder {placeholder}")
    for shown in [page] + a.page if shutil.which("man") else []:
        r = subprocess.run(["man", "--warnings", "-l", shown], capture_output=True, text=True, timeout=60,
                           env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="", MANPAGER="cat", PAGER="cat"))
        if r.returncode != 0 or r.stderr:
            failures.append(f"man -l {os.path.relpath(shown, a.top)}: exit {r.returncode}\n{r.stderr}")
    usage = subprocess.run([a.zirko, "--help"], capture_output=True, text=True, timeout=60).stdout
    for option in sorted(set(re.findall(r"--[a-z][a-z-]*", usage))):
        if option.replace("-", "\\-") not in text:
            failures.append(f"docs/zirko.1 has no entry for {option}")
        if "`" + option not in readme:
            failures.append(f"README.md's options do not name {option}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
