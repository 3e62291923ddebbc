#!/usr/bin/env python3
"""Runs every example of the manual pages given with the built binary and compares what it
prints, its exit code and the files it writes with what the page shows beside it.

    manual_examples.py --zirko build/zirko PAGE.md [PAGE.md ...]

Each fault is printed as PAGE:LINE: what is wrong (the line of the example's ```zirko
fence, or of the faulty block); the exit status is 1 when there is any. The format of the
blocks is in manual_pages.py. Each example runs in a directory of its own, which holds its
files and the graphics driver SVGA256.BGI, as the web page's directory does.
"""
import argparse
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

import manual_pages

# The console output between the load's "Обработка...[ок]" and the closing "Все!!!", as the
# end-to-end runner cuts it.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from run_e2e import program_output  # noqa: E402

TIMEOUT = 60
# Every example's working directory holds the graphics driver, as the web page's does.
DRIVER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                      "data", "SVGA256.BGI")


def differs(what: str, got: str, page: str) -> str:
    """What the run gave against what the page says, as a diff when either has several lines."""
    if "\n" not in got.rstrip("\n") and "\n" not in page.rstrip("\n"):
        return "%s %r, the page says %r" % (what, got, page)
    diff = difflib.unified_diff(page.splitlines(True), got.splitlines(True), "the page", "the run", n=2)
    return "%s differs:\n%s" % (what, "".join("    " + d if d.endswith("\n") else "    " + d + "\n" for d in diff))


def run(zirko: str, ex: manual_pages.Example) -> list:
    """The faults of one example's run."""
    work = tempfile.mkdtemp(prefix="zirko-manual-")
    try:
        if ex.driver:
            shutil.copy(DRIVER, work)
        for name, text in ex.files.items():
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(text.encode())
        with open(os.path.join(work, "example.zk"), "wb") as f:
            f.write(ex.program.encode())
        try:
            p = subprocess.run([zirko, "--no-wait"] + ex.args + ["example.zk"], cwd=work,
                               input=(ex.input or "").encode(), capture_output=True, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return ["still running after %d s" % TIMEOUT]
        problems = []
        got = program_output(p.stdout).decode(errors="replace")
        if ex.output is not None and got != ex.output:
            problems.append(differs("prints", got, ex.output))
        if p.returncode != ex.exit:
            problems.append("exit code %d, the page says %d (stderr: %s)" %
                            (p.returncode, ex.exit, p.stderr.decode(errors="replace").strip()))
        for name, text in ex.written.items():
            try:
                with open(os.path.join(work, name), "rb") as f:
                    held = f.read().decode(errors="replace")
            except OSError as e:
                problems.append("file %s is not there after the run (%s)" % (name, e.strerror))
                continue
            if held != text:
                problems.append(differs("file " + name, held, text))
        return problems
    finally:
        shutil.rmtree(work)


def check(zirko: str, paths: list) -> list:
    """(page, line, fault) of every page given, in the pages' order."""
    faults, jobs = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path in paths:
            page = manual_pages.read(path)
            faults += [(path, line, what) for line, what in page.problems]
            jobs += [(path, ex.line, pool.submit(run, zirko, ex)) for ex in page.examples]
        for path, line, job in jobs:
            faults += [(path, line, what) for what in job.result()]
    return sorted(faults, key=lambda f: (paths.index(f[0]), f[1]))


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zirko", required=True, help="the binary to run the examples with")
    ap.add_argument("pages", nargs="+")
    a = ap.parse_args()
    faults = check(os.path.abspath(a.zirko), a.pages)
    for path, line, what in faults:
        print("%s:%d: %s" % (path, line, what))
    count = sum(len(manual_pages.read(p).examples) for p in a.pages)
    print("%d examples in %d pages, %d faults" % (count, len(a.pages), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
