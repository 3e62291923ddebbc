#!/usr/bin/env python3
"""zirko-lsp answers in the editor's language (initialize's locale) or else in the process's,
English for C or a language without a catalogue. Skipped (77) without the ru_RU.UTF-8 locale."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "project")
MAIN = "file://" + ROOT + "/main.zk"

ENGLISH = ("operator `@`, square root, 0: the integer nearest to the root of T",
           "<Missing> at main.zk:9 would go to this label")
RUSSIAN = ("оператор `@`, квадратный корень, 0: целое, ближайшее к корню из T",
           "<Missing> в main.zk:9 вела бы к этой метке")
C = {"LC_ALL": "", "LANGUAGE": "", "LC_MESSAGES": "", "LANG": "C"}
RU = {**C, "LANG": "ru_RU.UTF-8"}
# (the editor's locale or None, the environment, the answers)
CASES = [
    (None, C, ENGLISH),
    (None, RU, RUSSIAN),
    (None, {**RU, "LANGUAGE": "de:ru"}, RUSSIAN),  # LANGUAGE's list, as GNU programs read it
    ("ru", C, RUSSIAN),
    ("ru-RU", C, RUSSIAN),
    ("en", RU, ENGLISH),  # the editor's language comes first
    ("xx", RU, ENGLISH),
]


def answers(server, locale, env):
    c = Client(server, env={**os.environ, **env})
    params = {"processId": None, "rootUri": "file://" + ROOT, "capabilities": {}}
    if locale:
        params["locale"] = locale
    c.request("initialize", params)
    text = open(os.path.join(ROOT, "main.zk"), encoding="utf-8").read()
    c.notify("textDocument/didOpen", {"textDocument": {"uri": MAIN, "languageId": "zirko", "version": 1, "text": text}})
    pos = {"textDocument": {"uri": MAIN}}
    hover = c.request("textDocument/hover", {**pos, "position": {"line": 11, "character": 12}})
    rename = c.request("textDocument/rename", {**pos, "position": {"line": 6, "character": 10}, "newName": "Missing"})
    c.stop()
    return hover["result"]["contents"]["value"], rename["error"]["message"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    if "ru_ru.utf8" not in have:
        print("skipped: no ru_RU.UTF-8 locale (localedef -i ru_RU -f UTF-8 ru_RU.UTF-8)")
        return 77
    failures = []
    for locale, env, expected in CASES:
        got = answers(args.server, locale, env)
        if got != expected:
            failures.append(f"locale {locale!r}, LANG={env['LANG']} LANGUAGE={env['LANGUAGE']}:\n"
                            f"  expected {expected!r}\n  got      {got!r}")
    # --help in Russian within 80 columns.
    help_text = subprocess.run([args.server, "--help"], env={**os.environ, **RU}, capture_output=True,
                               text=True).stdout
    if not help_text.startswith("Использование: zirko-lsp [--help] [--version]\nЯзыковой сервер"):
        failures.append(f"--help in Russian begins:\n{help_text[:200]}")
    failures += [f"--help: a line of {len(l)} columns: {l}" for l in help_text.splitlines() if len(l) > 80]
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
