#!/usr/bin/env python3
"""The man page in the tree reads as it stands: no build placeholder (@NAME@) in it, and
man renders it, and each translated page the build writes, without a warning (where man is
installed). Every long option --help lists has its entry in the man page and in the table of
the README and of its Russian twin, whose first lines link each other and whose first commands
are the same. The README's links into the tree (the manual's first pages among them) lead to
files that are there.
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
    readmes = {}
    for name in ("README.md", "README.ru.md"):
        with open(os.path.join(a.top, name), encoding="utf-8") as f:
            readmes[name] = f.read()
    for name, other in (("README.md", "README.ru.md"), ("README.ru.md", "README.md")):
        if f"]({other})" not in readmes[name].splitlines()[0]:
            failures.append(f"the first line of {name} does not link {other}")
    setup = {name: [line.split("#")[0].strip() for line in text.split("```sh\n", 1)[1].split("```")[0].splitlines()]
             for name, text in readmes.items()}
    if setup["README.md"] != setup["README.ru.md"]:
        failures.append(f"README.ru.md starts with other commands than README.md: {setup}")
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
        for name, readme in readmes.items():
            if "`" + option not in readme:
                failures.append(f"{name}'s options do not name {option}")
    for target in sorted(set(re.findall(r"\]\(([^)#:\s]+)(?:#[^)]*)?\)", readmes["README.md"]))):
        if not os.path.exists(os.path.join(a.top, target)):
            failures.append(f"README.md links {target}, which is not in the tree")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
