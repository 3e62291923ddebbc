#!/usr/bin/env python3
"""Installs the build under a temporary prefix, moves the whole tree elsewhere, and checks
that the moved binary still finds its shipped driver file (the hint of a graphics program
run without one, --write-driver, a graphics program with the written driver, --write-driver
over a different file, which only --force replaces) and that the
installed man page is compressed with the configured prefix filled in, and that a file manager
finds what opens a .zk program: the MIME type of *.zk and the desktop entry that runs it in a
window (through the caches the shared-mime-info and desktop-file-utils tools build, where
they are installed), and that the entry runs a program in a long nested folder with its USES
file and driver beside it (desktop_open.py).
"""
import argparse
import filecmp
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

from desktop_open import open_from_file_manager

OPEN_GRAPHICS = "PROGRAM\r\n~(1)(1)\r\n"
# Sets a pixel, reads it back into cell 3 and prints it.
PIXEL = "PROGRAM\r\n~(1)(1)\r\n~(2)(10,10,7)\r\n~(5)(10,10,3)\r\n$(2)(3$)\r\n"


def run(zirko: str, cwd: str, *args: str) -> subprocess.CompletedProcess:
    return subprocess.run([zirko, "--no-wait", "--stream", "--headless", *args], cwd=cwd,
                          capture_output=True, text=True, timeout=60)


def opening_from_file_manager(share: str) -> list:
    entry = os.path.join(share, "applications", "zirko.desktop")
    mime = os.path.join(share, "mime", "packages", "zirko.xml")
    missing = [p for p in (entry, mime) if not os.path.exists(p)]
    if missing:
        return [f"not installed: {p}" for p in missing]
    failures = open_from_file_manager(entry, os.path.join(os.path.dirname(share), "bin"),
                                      os.path.join(share, "zirko", "SVGA256.BGI"))
    if shutil.which("update-mime-database"):
        subprocess.run(["update-mime-database", os.path.join(share, "mime")], check=True,
                       capture_output=True)
        with open(os.path.join(share, "mime", "globs2")) as f:
            if not any(line.strip().endswith(":text/x-zirko:*.zk") for line in f):
                failures.append("the MIME database built from zirko.xml has no text/x-zirko for *.zk")
    if shutil.which("update-desktop-database"):
        apps = os.path.join(share, "applications")
        subprocess.run(["update-desktop-database", apps], check=True, capture_output=True)
        with open(os.path.join(apps, "mimeinfo.cache")) as f:
            if "text/x-zirko=zirko.desktop;\n" not in f.read():
                failures.append("no desktop entry opens text/x-zirko")
    return failures


def driver_over_another_file(zirko: str, work: str, written: str, shipped: str) -> list:
    # A different SVGA256.BGI is kept unless --force; --force alone, or a program beside
    # --write-driver, is a usage error.
    failures = []
    with open(written, "wb") as f:
        f.write(b"mine")
    for args, code, kept in ((["--write-driver"], 1, True), (["--force"], 64, True),
                             (["--write-driver", "--force", "prog.zk"], 64, True),
                             (["--write-driver", "--force"], 0, False)):
        r = subprocess.run([zirko, *args], cwd=work, capture_output=True, text=True, timeout=60)
        with open(written, "rb") as f:
            still = f.read() == b"mine"
        if r.returncode != code or still != kept:
            failures.append(f"{' '.join(args)} over another driver file: exit {r.returncode} (not {code}), "
                            f"the file {'kept' if still else 'replaced'}: {r.stderr}")
    if not filecmp.cmp(written, shipped, shallow=False):
        failures.append("--write-driver --force did not write the shipped driver")
    return failures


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
            failures += driver_over_another_file(zirko, work, written, shipped)

        page = os.path.join(moved, "share", "man", "man1", "zirko.1.gz")
        try:
            with gzip.open(page, "rt") as f:
                text = f.read()
            if "@ZIRKO_" in text or "@PROJECT_" in text or "/share/zirko/SVGA256.BGI" not in text:
                failures.append("the man page keeps a placeholder or lacks the driver's place")
        except OSError as e:
            failures.append(f"{page}: {e}")

        failures += opening_from_file_manager(os.path.join(moved, "share"))

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
