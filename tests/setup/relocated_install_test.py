#!/usr/bin/env python3
"""Installs the build under a temporary prefix, moves the whole tree elsewhere, and checks
that the moved binary still finds its shipped driver file (the hint of a graphics program
run without one, --write-driver, a graphics program with the written driver) and that the
installed man page is compressed with the configured prefix filled in.
"""
import argparse
import filecmp
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

OPEN_GRAPHICS = "PROGRAM\r\n~(1)(1)\r\n"
# Sets a pixel, reads it back into cell 3 and prints it.
PIXEL = "PROGRAM\r\n~(1)(1)\r\n~(2)(10,10,7)\r\n~(5)(10,10,3)\r\n$(2)(3$)\r\n"


def run(zirko: str, cwd: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([zirko, "--no-wait", "--stream", "--headless", *args], cwd=cwd,
                          capture_output=True, text=True, timeout=60)


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True, help="the build directory to install")
    a = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        first, moved, work = (os.path.join(tmp, n) for n in ("first", "moved", "work"))
        subprocess.run([a.cmake, "--install", a.build, "--prefix", first], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.move(first, moved)
        os.mkdir(work)
        zirko = os.path.join(moved, "bin", "zirko")
        shipped = os.path.join(moved, "share", "zirko", "SVGA256.BGI")

        with open(os.path.join(work, "open.zk"), "w") as f:
            f.write(OPEN_GRAPHICS)
        r = run(zirko, work, "open.zk")
        if r.returncode != 2 or shipped not in r.stderr:
            failures.append(f"without a driver: exit {r.returncode}, stderr does not name {shipped}:\n{r.stderr}")

        r = subprocess.run([zirko, "--write-driver"], cwd=work, capture_output=True, text=True, timeout=60)
        written = os.path.join(work, "SVGA256.BGI")
        if r.returncode != 0 or not os.path.exists(written) or not filecmp.cmp(written, shipped, shallow=False):
            failures.append(f"--write-driver: exit {r.returncode}, not the shipped driver: {r.stderr}")
        else:
            with open(os.path.join(work, "pixel.zk"), "w") as f:
                f.write(PIXEL)
            r = run(zirko, work, "pixel.zk")
            if r.returncode != 0 or "\n7\n" not in r.stdout:
                failures.append(f"a graphics program with the written driver: exit {r.returncode}\n{r.stdout}{r.stderr}")

        page = os.path.join(moved, "share", "man", "man1", "zirko.1.gz")
        try:
            with gzip.open(page, "rt") as f:
                text = f.read()
            if "@ZIRKO_" in text or "@PROJECT_" in text or "/share/zirko/SVGA256.BGI" not in text:
                failures.append("the man page keeps a placeholder or lacks the driver's place")
        except OSError as e:
            failures.append(f"{page}: {e}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
