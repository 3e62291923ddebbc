#!/usr/bin/env python3
"""--speed through the real binary: a counted loop takes the time its statements are due at
the asked rate, and Ctrl+C (SIGINT) ends a slow run at once, while it sleeps.

The loop runs 2002 statements: at 4000 a second they are due over 0.5 s. The throttle only
sleeps, so a loaded machine can make the run later but never earlier: a run that is too
fast fails at once, one that is too slow is tried again before it fails. The time counts
from the run's start, not the process's; Ctrl+C goes once the run catches it and sleeps.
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
    """The run's time from its first output, the load's report, which the run loop sends on
    at its first statement: the start of a process (slow under a sanitizer on a loaded
    machine) is no part of it."""
    run = subprocess.Popen([zirko, "--no-wait", f"--speed={speed}", program], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    os.read(run.stdout.fileno(), 1)
    start = time.monotonic()
    run.stdout.read()
    code = run.wait()
    return time.monotonic() - start, code


def throttling(pid):
    """Whether the run has its Ctrl+C handler and sleeps: in the throttle, its only sleep."""
    with open(f"/proc/{pid}/status") as f:
        caught = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
    with open(f"/proc/{pid}/stat") as f:
        state = f.read().rsplit(")", 1)[1].split()[0]
    return caught & (1 << (signal.SIGINT - 1)) and state == "S"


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
        end = time.monotonic() + 30
        while not throttling(run.pid) and time.monotonic() < end:
            time.sleep(0.01)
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
