#!/usr/bin/env python3
"""Opens a program as a file manager does: through the Exec line of the desktop entry, with
the program's absolute name for %f, from another directory. The program lies in a nested
folder whose name is longer than the 64 bytes a program name keeps, with a USES file and
the graphics driver beside it; it must find both and run to its end. The entry's own
arguments stay as they are; --no-wait and --dump-screen come first, so that the run ends
by itself and shows what the window showed (SDL's dummy driver stands in for the display).
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

# Includes a file, opens the graphics mode, sets a pixel and prints it back.
PROGRAM = "PROGRAM\r\nUSES 'lib.zk'\r\n~(1)(1)\r\n~(2)(10,10,7)\r\n~(5)(10,10,3)\r\n$(2)(3$)\r\n"
LIB = "[from lib]\r\n"
FOLDER = os.path.join("Documents", "ZIRKO programs, kept for later", "a folder with a long name")


def exec_command(entry: str, file: str) -> list:
    """The entry's Exec line as the argument list a launcher runs for `file`."""
    with open(entry) as f:
        lines = [l[len("Exec="):].rstrip("\n") for l in f if l.startswith("Exec=")]
    if len(lines) != 1:
        raise ValueError(f"{entry}: {len(lines)} Exec lines")
    args = shlex.split(lines[0])
    if args.count("%f") != 1 or any("%" in a for a in args if a != "%f"):
        raise ValueError(f"{entry}: Exec={lines[0]} has not %f alone as one argument")
    return [file if a == "%f" else a for a in args]


def open_from_file_manager(entry: str, bindir: str, driver: str) -> list:
    failures = []
    with tempfile.TemporaryDirectory(prefix="zirko-open-") as home:
        folder = os.path.join(home, FOLDER)
        os.makedirs(folder)
        program = os.path.join(folder, "p.zk")
        for name, text in (("p.zk", PROGRAM), ("lib.zk", LIB)):
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write(text)
        shutil.copy(driver, folder)
        if len(program.encode()) <= 64:
            return [f"{program} is no longer than 64 bytes"]
        try:
            cmd = exec_command(entry, program)
        except ValueError as e:
            return [str(e)]
        dump = os.path.join(home, "screen.txt")
        cmd[1:1] = ["--no-wait", "--dump-screen=" + dump]
        env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        r = subprocess.run(cmd, cwd=home, env=env, capture_output=True, text=True, timeout=60)
        try:
            with open(dump, encoding="utf-8") as f:
                screen = f.read()
        except OSError as e:
            screen = str(e)
        if r.returncode != 0 or "\nfrom lib\n7\n" not in screen or r.stderr:
            failures.append(f"opening {program} as {shlex.join(cmd)}: exit {r.returncode}\n"
                            f"screen:\n{screen}\nstderr:\n{r.stderr}")
    return failures


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--entry", required=True, help="the installed zirko.desktop")
    ap.add_argument("--bindir", required=True, help="the directory that holds the installed zirko")
    ap.add_argument("--driver", required=True, help="the installed SVGA256.BGI")
    a = ap.parse_args()
    failures = open_from_file_manager(a.entry, a.bindir, a.driver)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
