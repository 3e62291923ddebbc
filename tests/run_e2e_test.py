#!/usr/bin/env python3
"""Checks what run_e2e.py reports: the first expect line that the output does not match,
named by its line in the program file, expect lines checked also beside a NAME.out, and
standard error compared with a NAME.err.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PRINTS = "[one]\r\n[two]\r\n"  # lines 1 and 2; the expect lines follow from line 3

# name, expect lines, whether a NAME.out with the real output stands beside, the text of a
# NAME.err beside (None: none), what the report must hold (None: the program passes)
CASES = [
    ("right", ["one", "two"], False, None, None),
    ("differs", ["one", "TWO"], False, None, "prog.zk:4: output line 2 differs: expected 'TWO', got 'two\\n'"),
    ("ends early", ["one", "two", "three"], False, None,
     "prog.zk:5: the output ended before this line: expected 'three'"),
    ("runs on", ["one"], False, None, "prog.zk: output line 2 has no expect line: 'two\\n'"),
    ("no expect lines", [], False, None, "prog.zk: output line 1 has no expect line: 'one\\n'"),
    ("beside an .out", ["one", "zwei"], True, None, "prog.zk:4: output line 2 differs: expected 'zwei', got 'two\\n'"),
    ("empty stderr as the .err says", ["one", "two"], False, "", None),
    ("stderr not as the .err says", ["one", "two"], False, "zirko: something\n", "prog.zk: standard error differs"),
]


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--zirko", required=True)
    opts = ap.parse_args()
    zirko = os.path.abspath(opts.zirko)
    failed = 0
    for name, expect, with_out, err, report in CASES:
        with tempfile.TemporaryDirectory(prefix="zirko-runner-") as work:
            prog = os.path.join(work, "prog.zk")
            with open(prog, "w", encoding="utf-8", newline="") as f:
                f.write(PRINTS + "".join(f"; expect: {line}\r\n" for line in expect))
            if with_out:
                out = subprocess.run([zirko, "--no-wait", "prog.zk"], cwd=work, capture_output=True,
                                     stdin=subprocess.DEVNULL).stdout
                with open(os.path.join(work, "prog.out"), "wb") as f:
                    f.write(out)
            if err is not None:
                with open(os.path.join(work, "prog.err"), "w", encoding="utf-8") as f:
                    f.write(err)
            run = subprocess.run([sys.executable, os.path.join(HERE, "run_e2e.py"), "--zirko", zirko, prog],
                                 capture_output=True, text=True)
            shown = run.stdout.replace(prog, "prog.zk")
            if report is None:
                ok = run.returncode == 0
            else:
                ok = run.returncode == 1 and any(line == report for line in shown.splitlines())
            if not ok:
                failed += 1
                print(f"FAILED: {name}: expected {report or 'a pass'}; the runner said:\n{shown}")
            else:
                print(f"ok: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
