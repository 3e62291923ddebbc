#!/usr/bin/env python3
"""Checks which Debian packages each ./dev command installs, on a machine that has none.

Fake dpkg-query, apt-get and id stand first on PATH: every package counts as missing, and
apt-get records what it is asked for and fails the install, which ends dev before it builds
anything. Also checks that a configuration without the unit tests never looks for GoogleTest,
so that running a program needs none of the test packages.
"""
import argparse
import os
import subprocess
import sys
import tempfile

BUILD = {"build-essential", "cmake", "pkg-config", "python3", "libncurses-dev", "libsdl2-dev",
         "libpng-dev", "console-setup-linux", "po4a", "gettext", "nlohmann-json3-dev"}
TESTS = {"googletest", "libgtest-dev", "tmux", "xvfb", "xauth", "vim", "python3-pygments", "locales"}
DOCS = {"python3-sphinx", "python3-myst-parser", "furo", "libjs-sphinxdoc"}
FUZZ = {"clang", "libclang-rt-dev"}
PACKAGE = {"lintian", "file", "desktop-file-utils"}
FORMAT = {"clang-format"}
COVERAGE = {"llvm"}

# command, packages it must install, packages it must leave alone
CASES = [
    (["run", "examples/hello.zk"], BUILD, TESTS | FUZZ | PACKAGE | COVERAGE),
    (["build"], BUILD, TESTS | FUZZ | PACKAGE | COVERAGE),
    (["test"], BUILD | TESTS, FUZZ | PACKAGE | COVERAGE),
    (["test-asan"], BUILD | TESTS, FUZZ | PACKAGE | COVERAGE),
    (["test-clang"], BUILD | TESTS | FUZZ, PACKAGE | COVERAGE),
    (["fuzz", "1"], BUILD | FUZZ, TESTS | PACKAGE | COVERAGE),
    (["coverage"], BUILD | TESTS | FUZZ | COVERAGE, PACKAGE),
    (["package"], BUILD | PACKAGE | DOCS, TESTS | FUZZ | COVERAGE),
    (["docs"], DOCS, BUILD | TESTS | FUZZ | PACKAGE | COVERAGE),
    (["format-check"], FORMAT, BUILD | TESTS | FUZZ | PACKAGE | COVERAGE),
    (["deps"], BUILD | TESTS | FUZZ | PACKAGE | FORMAT | COVERAGE | DOCS, set()),
]

FAKES = {
    "dpkg-query": "exit 1\n",
    "apt-get": 'echo "$*" >> "$FAKE_APT_LOG"\ncase "$1 $2" in *install*) exit 100;; esac\n',
    "id": 'echo "$FAKE_UID"\n',
}


def run_dev(dev: str, work: str, args: list, uid: int) -> subprocess.CompletedProcess:
    fake = os.path.join(work, "bin")
    log = os.path.join(work, "apt.log")
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"], FAKE_APT_LOG=log,
               FAKE_UID=str(uid), ZIRKO_BUILD=os.path.join(work, "build"))
    return subprocess.run([dev] + args, env=env, capture_output=True, text=True, timeout=60)


def installed_by(work: str) -> set:
    """The packages of the apt-get install call, or None when there was none."""
    try:
        with open(os.path.join(work, "apt.log")) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return None
    for line in lines:
        words = line.split()
        if "install" in words:
            return {w for w in words[words.index("install") + 1:] if not w.startswith("-")}
    return None


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--top", required=True, help="the source tree, with dev in it")
    ap.add_argument("--cmake", default="cmake")
    a = ap.parse_args()
    dev = os.path.join(a.top, "dev")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "bin"))
        for name, body in FAKES.items():
            path = os.path.join(work, "bin", name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + body)
            os.chmod(path, 0o755)

        for args, needed, unneeded in CASES:
            r = run_dev(dev, work, args, 0)
            got = installed_by(work)
            label = "./dev " + " ".join(args)
            if got is None:
                failures.append(f"{label}: no apt-get install (exit {r.returncode}): {r.stderr.strip()}")
                continue
            if needed - got:
                failures.append(f"{label}: does not install {sorted(needed - got)}")
            if got & unneeded:
                failures.append(f"{label}: installs {sorted(got & unneeded)} it does not need")

        # Not root: nothing is installed, the missing packages are named.
        r = run_dev(dev, work, ["run", "examples/hello.zk"], 1000)
        named = r.stderr.split("sudo apt-get install", 1)[-1].split()
        if installed_by(work) is not None or r.returncode != 1 or set(named) != BUILD:
            failures.append(f"./dev run as a user: exit {r.returncode}, stderr {r.stderr.strip()!r}")

        # Without the unit tests, configuring must not need GoogleTest.
        r = subprocess.run([a.cmake, "-S", a.top, "-B", os.path.join(work, "no-tests"), "-DZIRKO_TESTS=OFF",
                            "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            failures.append("configuring with ZIRKO_TESTS=OFF without GoogleTest fails:\n" + r.stderr)

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
