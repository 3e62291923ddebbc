#!/usr/bin/env python3
"""Runs program files through the zirko binary and checks what they print.

A program states what it expects in comment lines, which the loader drops:
  ; expect: TEXT     one line of the program's output (after the banner, before "Все!!!")
  ; exit: N          the exit code (default 0)
  ; stdin: TEXT      one line of standard input
  ; args: OPTIONS    more command-line options (the program name comes last)
  ; stderr: TEXT     standard error must contain TEXT
  ; file: NAME=TEXT  after the run, file NAME in the working directory holds TEXT
                     (\r, \n, \t and \\ stand for their bytes)
  ; wav: NAME=HZ,SECONDS  after the run, NAME is a WAV file whose sounding part is a tone of
                     about HZ hertz lasting at least about SECONDS and no longer than
                     the run (a wait that times it ends late on a loaded machine, never early)
A program without a NAME.out must print exactly its expect lines (none: nothing); where
they differ, the first expect line that differs is named with its line in the file.
Beside NAME.zk, NAME.out holds the exact expected standard output (banner included),
NAME.err the exact expected standard error,
NAME.in the exact standard input, and NAME.files/ files copied into the working directory.
The program runs in a fresh temporary directory with --no-wait. For programs that should
not carry test lines (the examples), --directives names a file holding them instead, and
--with names more files to copy into the working directory.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import wave

START = "Обработка...".encode()
OK = "[ок]\n".encode()
END = "Все!!!\n".encode()


def program_output(out: bytes) -> bytes:
    at = out.find(START)
    if at >= 0:
        out = out[at + len(START):]
        if out.startswith(OK):
            out = out[len(OK):]
    if out.endswith(END):
        out = out[: -len(END)]
    return out


def check_wav(path: str, hz: float, seconds: float, run_seconds: float) -> str:
    """An empty string when the file's sounding part is the tone, else what is wrong."""
    try:
        with wave.open(path, "rb") as w:
            if w.getsampwidth() != 2 or w.getnchannels() != 1:
                return f"{path}: not 16-bit mono"
            rate = w.getframerate()
            data = w.readframes(w.getnframes())
    except (OSError, wave.Error) as e:
        return f"{path}: {e}"
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]
    loud = [i for i, v in enumerate(samples) if abs(v) > 1000]
    if not loud:
        return f"{path}: silent"
    first, last = loud[0], loud[-1]
    duration = (last - first) / rate
    crossings = sum(1 for a, b in zip(samples[first:last], samples[first + 1:last + 1]) if (a < 0) != (b < 0))
    freq = crossings / 2 / duration if duration else 0
    if duration < seconds - 0.05 * seconds - 0.03 or duration > run_seconds:
        return f"{path}: tone lasts {duration:.3f} s, expected {seconds} (the run took {run_seconds:.3f} s)"
    if abs(freq - hz) > 0.03 * hz:
        return f"{path}: tone of {freq:.1f} Hz, expected {hz}"
    return ""


def first_difference(source: str, expect: list[tuple[int, str]], got: str) -> str:
    """Names the first expect line the output does not match, with its line in source."""
    shown = got.splitlines(keepends=True)
    for i, (number, text) in enumerate(expect):
        if i >= len(shown):
            return f"{source}:{number}: the output ended before this line: expected {text!r}"
        if shown[i] == text:
            return f"{source}:{number}: output line {i + 1} has no line end: {text!r}"
        if shown[i] != text + "\n":
            return f"{source}:{number}: output line {i + 1} differs: expected {text!r}, got {shown[i]!r}"
    return f"{source}: output line {len(expect) + 1} has no expect line: {shown[len(expect)]!r}"


def run(zirko: str, path: str, directives: str = "", extra: tuple = ()) -> list[str]:
    expect, stdin_lines, args, stderr_parts, files, wavs = [], [], [], [], [], []
    exit_code = 0
    source = directives or path
    with open(source, "rb") as f:
        for number, line in enumerate(f.read().decode("utf-8", "replace").splitlines(), 1):
            at = line.find(";")
            if at < 0:
                continue
            directive = line[at + 1:].lstrip()
            key, sep, value = directive.partition(":")
            if not sep:
                continue
            value = value[1:] if value.startswith(" ") else value
            if key == "expect":
                expect.append((number, value))
            elif key == "exit":
                exit_code = int(value)
            elif key == "stdin":
                stdin_lines.append(value)
            elif key == "args":
                args += shlex.split(value)
            elif key == "stderr":
                stderr_parts.append(value)
            elif key == "file":
                name, _, text = value.partition("=")
                for code, byte in (("\\r", "\r"), ("\\n", "\n"), ("\\t", "\t"), ("\\\\", "\\")):
                    text = text.replace(code, byte)
                files.append((name, text))
            elif key == "wav":
                name, _, tone = value.partition("=")
                hz, _, seconds = tone.partition(",")
                wavs.append((name, float(hz), float(seconds)))
    base = os.path.splitext(path)[0]
    stdin = "".join(l + "\n" for l in stdin_lines).encode()
    if os.path.exists(base + ".in"):
        with open(base + ".in", "rb") as f:
            stdin = f.read()
    failures = []
    with tempfile.TemporaryDirectory(prefix="zirko-e2e-") as work:
        shutil.copy(path, work)
        for name in extra:
            shutil.copy(name, work)
        if os.path.isdir(base + ".files"):
            shutil.copytree(base + ".files", work, dirs_exist_ok=True)
        env = dict(os.environ)
        env.pop("NO_COLOR", None)
        env["SDL_VIDEODRIVER"] = env.get("SDL_VIDEODRIVER", "dummy")
        env["SDL_AUDIODRIVER"] = env.get("SDL_AUDIODRIVER", "dummy")
        cmd = [zirko, "--no-wait"] + args + [os.path.basename(path)]
        started = time.monotonic()
        try:
            proc = subprocess.run(cmd, cwd=work, input=stdin, capture_output=True, timeout=50, env=env)
        except subprocess.TimeoutExpired:
            return [f"{path}: timed out"]
        run_seconds = time.monotonic() - started
        if os.path.exists(base + ".out"):
            with open(base + ".out", "rb") as f:
                want = f.read()
            if proc.stdout != want:
                failures.append(f"{path}: output differs\n--- expected\n{want!r}\n--- got\n{proc.stdout!r}")
        if expect or not os.path.exists(base + ".out"):
            got = program_output(proc.stdout).decode("utf-8", "replace")
            want = "".join(text + "\n" for _, text in expect)
            if got != want:
                failures.append(first_difference(source, expect, got) +
                                f"\n--- expected\n{want}--- got\n{got}---")
        if proc.returncode != exit_code:
            failures.append(f"{path}: exit code {proc.returncode}, expected {exit_code}")
        err = proc.stderr.decode("utf-8", "replace")
        if os.path.exists(base + ".err"):
            with open(base + ".err", encoding="utf-8") as f:
                want = f.read()
            if err != want:
                failures.append(f"{path}: standard error differs\n--- expected\n{want}--- got\n{err}---")
        for part in stderr_parts:
            if part not in err:
                failures.append(f"{path}: stderr lacks {part!r}; stderr was:\n{err}")
        for name, text in files:
            try:
                with open(os.path.join(work, name), "rb") as f:
                    data = f.read().decode("utf-8", "replace")
            except OSError as e:
                failures.append(f"{path}: file {name}: {e}")
                continue
            if data != text:
                failures.append(f"{path}: file {name} holds {data!r}, expected {text!r}")
        for name, hz, seconds in wavs:
            problem = check_wav(os.path.join(work, name), hz, seconds, run_seconds)
            if problem:
                failures.append(f"{path}: {problem}")
        if failures and err:
            failures.append(f"stderr:\n{err}")
    return failures


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--zirko", required=True)
    ap.add_argument("--directives", default="")
    ap.add_argument("--with", dest="extra", action="append", default=[])
    ap.add_argument("programs", nargs="+")
    opts = ap.parse_args()
    passed = failed = 0
    for path in opts.programs:
        problems = run(opts.zirko, path, opts.directives, tuple(opts.extra))
        if problems:
            failed += 1
            print("\n".join(problems))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
