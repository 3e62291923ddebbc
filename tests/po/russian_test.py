#!/usr/bin/env python3
"""Runs cases that pin standard error again in Russian, under ru_RU.UTF-8, and checks the
language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG as GNU programs take them.
Skipped (77) without the ru_RU.UTF-8 locale (./dev test makes it as root).

A case is a program file under tests/e2e, run as the end-to-end runner runs it (its
"; args:" lines, NAME.files beside it, --no-wait), or a bare command line; each listed line
must appear on its standard error.
"""
import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RU = {"LANG": "ru_RU.UTF-8"}
# The debugger's commands, from a file the case's folder gets beside the program.
DEBUG_COMMANDS = "commands.txt"
DEBUG_SESSION = "break 99\nhelp step\nbogus\ncells 1\ncontinue\ncontinue\n"
TRY = "По команде «zirko --help» можно получить дополнительную информацию."

# (program under tests/e2e or None, options, environment, lines expected on stderr)
CASES = [
    (None, ["--seed=x"], RU, ["zirko: недопустимое значение --seed «x»", TRY]),
    (None, ["--seed=x"], {"LANG": "C", "LC_MESSAGES": "ru_RU.UTF-8"}, ["zirko: недопустимое значение --seed «x»"]),
    (None, ["--seed=x"], {**RU, "LANGUAGE": "de:ru"}, ["zirko: недопустимое значение --seed «x»"]),
    # LC_ALL before LC_MESSAGES and LANG; LANGUAGE counts only outside the C locale; a language
    # without a catalogue is English.
    (None, ["--seed=x"], {**RU, "LC_ALL": "C"}, ["zirko: invalid --seed value 'x'"]),
    (None, ["--seed=x"], {"LANG": "C", "LANGUAGE": "ru"}, ["zirko: invalid --seed value 'x'"]),
    (None, ["--seed=x"], {**RU, "LANGUAGE": "de"}, ["zirko: invalid --seed value 'x'"]),
    (None, ["--window", "--stream", "x.zk"], RU, ["zirko: --window и --stream исключают друг друга"]),
    ("loader/errors.zk", [], RU, ["errors.zk:6: строка не подходит ни под один вид оператора",
                                  "errors.zk:7: не удалось открыть «missing.zk»: ",
                                  "errors.zk:9: неверная директива DEFINE"]),
    ("loader/mixed_line_ends.zk", [], RU,
     ["mixed_line_ends.zk:7: предупреждение: концы строк смешаны (7 LF, 1 CR LF); каждый из них завершает строку"]),
    # The gnu format's keyword is what editors match: English before the Russian message.
    ("loader/mixed_line_ends.zk", ["--diagnostics=gnu"], RU, ["mixed_line_ends.zk:7: warning: концы строк смешаны"]),
    ("interp/sqrt_negative.zk", [], RU,
     ["zirko: sqrt_negative.zk:3: ошибка выполнения 207: квадратный корень из отрицательного значения"]),
    ("interp/param_stack_limit.zk", [], RU, ["zirko: param_stack_limit.zk:6: ошибка выполнения 202: переполнение стека "
                                             "(стек параметров: список значений выходит за его 15 элементов)"]),
    # A debugger session: each answer's first words stay English for the tools that read them.
    ("interp/sqrt_negative.zk", ["--debug-commands=" + DEBUG_COMMANDS], RU,
     ["stopped at sqrt_negative.zk:3: $(2)(0,1-@)",
      "error: в sqrt_negative.zk нет оператора ни в строке 99, ни после неё",
      "command step [N] (также s): выполнить N операторов (без N — один), заходя в вызовы",
      "error: неизвестная команда «bogus»: список команд выдаёт help",
      "error: 1 — не ячейка данных: это ячейки с 3 по ",
      "failed: ошибка выполнения 207: квадратный корень из отрицательного значения",
      "exited with 207"]),
    ("graphics/small_mode.zk", [], RU,
     ["zirko: SVGA256.BGI: его режим 2 — 320x200 с числом цветов 256, а нужен 640x480 с 256; "
      "графический режим не открылся"]),
    ("graphics/window.zk", [], {**RU, "SDL_VIDEODRIVER": "", "DISPLAY": "", "WAYLAND_DISPLAY": ""},
     ["zirko: нет графического окна: дисплея нет (DISPLAY и WAYLAND_DISPLAY не заданы); графика рисуется вне "
      "экрана, --screenshot=ФАЙЛ.png сохраняет её в конце"]),
    # Russian's plural forms: 1 and 21 take one, 11 another.
    ("interp/max_steps.zk", ["--max-steps=1"], RU, ["zirko: остановлено после 1 оператора (--max-steps)"]),
    ("interp/max_steps.zk", ["--max-steps=11"], RU, ["zirko: остановлено после 11 операторов (--max-steps)"]),
    ("interp/max_steps.zk", ["--max-steps=21"], RU, ["zirko: остановлено после 21 оператора (--max-steps)"]),
    ("core/ignored_names.zk", [], RU, ["zirko: запускается только первый ФАЙЛ; пропущены: 'ignored_names.zk'"]),
]


def run_case(zirko: str, e2e: str, program, options, env_changes) -> tuple[bytes, str]:
    env = {k: v for k, v in os.environ.items() if k not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")}
    env.setdefault("SDL_VIDEODRIVER", "dummy")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.update(env_changes)
    with tempfile.TemporaryDirectory(prefix="zirko-ru-") as work:
        cmd = [zirko] + options
        if program:
            path = os.path.join(e2e, program)
            shutil.copy(path, work)
            base = os.path.splitext(path)[0]
            if os.path.isdir(base + ".files"):
                shutil.copytree(base + ".files", work, dirs_exist_ok=True)
            with open(path, encoding="utf-8", errors="replace") as f:
                args = [a for line in f if line.startswith("; args:") for a in shlex.split(line[len("; args:"):])]
            cmd = [zirko, "--no-wait"] + args + options + [os.path.basename(path)]
        with open(os.path.join(work, DEBUG_COMMANDS), "w", encoding="utf-8") as f:
            f.write(DEBUG_SESSION)
        proc = subprocess.run(cmd, cwd=work, env=env, capture_output=True, stdin=subprocess.DEVNULL, timeout=50)
    return proc.stderr, " ".join(f"{k}={v}" for k, v in env_changes.items()) + " " + shlex.join(cmd[1:])


def signal_ending(zirko: str) -> str:
    """A SIGTERM while the program waits: the ending's line in Russian; empty, or what is wrong."""
    env = {**os.environ, "LANG": "ru_RU.UTF-8", "LC_ALL": "", "LANGUAGE": "", "LC_MESSAGES": ""}
    with tempfile.TemporaryDirectory(prefix="zirko-ru-") as work:
        with open(os.path.join(work, "wait.zk"), "w") as f:
            f.write("PROGRAM\n[started]\n~(15)(30000)\n")
        out_path = os.path.join(work, "out.txt")
        with open(out_path, "wb") as out:
            proc = subprocess.Popen([zirko, "--no-wait", "wait.zk"], cwd=work, env=env, stdout=out,
                                    stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while b"started" not in open(out_path, "rb").read() and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.05)
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=30)
    if err.decode("utf-8", "replace") != "zirko: завершено сигналом SIGTERM\n":
        return f"SIGTERM in Russian: stderr is {err!r}, exit status {proc.returncode}"
    return ""


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--zirko", required=True)
    ap.add_argument("--e2e", required=True, help="the tests/e2e folder")
    opts = ap.parse_args()
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    if "ru_ru.utf8" not in have:
        print("skipped: no ru_RU.UTF-8 locale (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)")
        return 77
    problems = []
    for program, options, env, lines in CASES:
        stderr, what = run_case(opts.zirko, opts.e2e, program, options, env)
        text = stderr.decode("utf-8", "replace")
        for line in lines:
            if line not in text:
                problems.append(f"{what}: stderr lacks {line!r}; it holds:\n{text}")
    problems += [p for p in [signal_ending(opts.zirko)] if p]
    # --help's first lines, each within 80 columns.
    help_text = subprocess.run([opts.zirko, "--help"], env={**os.environ, "LANG": "ru_RU.UTF-8", "LC_ALL": "",
                                                            "LANGUAGE": "", "LC_MESSAGES": ""},
                               capture_output=True, text=True).stdout
    if not help_text.startswith("Использование: zirko [ПАРАМЕТР]... [ФАЙЛ]\nЗапускает программу из ФАЙЛА"):
        problems.append(f"--help in Russian begins:\n{help_text[:300]}")
    problems += [f"--help: a line of {len(l)} columns: {l}" for l in help_text.splitlines() if len(l) > 80]
    # With --charset=cp866 the messages come in code page 866, as the console's text does;
    # the quotation marks it lacks become <<x>>.
    stderr, what = run_case(opts.zirko, opts.e2e, None, ["--charset=cp866", "--seed=x"], RU)
    if "zirko: недопустимое значение --seed <<x>>".encode("cp866") not in stderr:
        problems.append(f"{what}: stderr is not the message in code page 866: {stderr!r}")
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
