#!/usr/bin/env python3
"""--speed through the real binary: a counted loop takes the time its statements are due at
the asked rate, and Ctrl+C (SIGINT) ends a slow run at once, while it sleeps.

The loop runs 2002 statements: at 4000 a second they are due over 0.5 s. The throttle only
sleeps, so a loaded machine can make the run later but never earlier: a run that is too
fast fails at once, one that is too slow is tried again before it fails.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

LOOP = """PROGRAM
$(100)(1)
{Count}
$(100)(100$,1+)
#(100$,668-)<Done>
#<Count>
{Done}
"""


def timed_run(zirko, program, speed):
    start = time.monotonic()
    done = subprocess.run([zirko, "--no-wait", f"--speed={speed}", program], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return time.monotonic() - start, done.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--zirko", required=True)
    zirko = parser.parse_args().zirko
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "loop.zk")
        with open(program, "w") as f:
            f.write(LOOP)

        for attempt in range(3):
            elapsed, code = timed_run(zirko, program, 4000)
            if code != 0 or elapsed < 0.45 or elapsed <= 0.7:
                break
        if code != 0:
            failures.append(f"the counted loop exited with {code}")
        elif not 0.45 <= elapsed <= 0.7:
            failures.append(f"2002 statements at --speed=4000 took {elapsed:.3f} s, not about 0.5 s")

        # At 10 statements a second the loop would take minutes: Ctrl+C ends it at once.
        run = subprocess.Popen([zirko, "--no-wait", "--speed=10", program], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        sent = time.monotonic()
        run.send_signal(signal.SIGINT)
        try:
            code = run.wait(timeout=5)
        except subprocess.TimeoutExpired:
            run.kill()
            code = None
        waited = time.monotonic() - sent
        if code != 255:
            failures.append(f"Ctrl+C at --speed=10 gave exit code {code}, not 255")
        elif waited > 0.2:
            failures.append(f"Ctrl+C at --speed=10 took {waited:.3f} s to end the run")

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: 2002 statements at --speed=4000 in %.3f s; Ctrl+C ended a slow run in %.3f s" % (elapsed, waited))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
