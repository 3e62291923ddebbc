#!/usr/bin/env python3
"""Checks the message catalogues in po/ against the template the build made from the sources.

po/zirko.pot must hold the messages the sources mark (`cmake --build build --target
update-po` brings it and each LANG.po up to date). Each LANG.po, merged with the build's
template, must translate every message, none of them fuzzy, with the formats its message
has (msgfmt --check); and a translation of a message of several lines (--help) keeps each
line within 80 columns. --self-test runs the check on small catalogues that break each rule.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def messages(po: str) -> str:
    """The catalogue without its header's dates, which change on every extraction."""
    with open(po, encoding="utf-8") as f:
        return re.sub(r'"(POT-Creation-Date|PO-Revision-Date): [^"]*"\n', "", f.read())


def unquote(text: str) -> str:
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), text)


def entries(po: str):
    """(msgid, [msgstr...]) of each entry of a catalogue."""
    with open(po, encoding="utf-8") as f:
        text = f.read()
    for block in text.split("\n\n"):
        fields = {}
        key = None
        for line in block.splitlines():
            m = re.match(r'^(msgid_plural|msgid|msgstr(?:\[\d+\])?) "(.*)"$', line)
            if m:
                key = m.group(1)
                fields[key] = m.group(2)
            elif key and line.startswith('"'):
                fields[key] += line[1:-1]
        if "msgid" in fields:
            yield unquote(fields["msgid"]), [unquote(v) for k, v in fields.items() if k.startswith("msgstr")]


def check_language(po: str, pot: str) -> list[str]:
    problems = []
    name = os.path.basename(po)
    with tempfile.TemporaryDirectory() as work:
        merged = os.path.join(work, name)
        subprocess.run(["msgmerge", "--quiet", "-o", merged, po, pot], check=True)
        fmt = subprocess.run(["msgfmt", "--check", "--statistics", "-o", os.devnull, merged],
                             capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"))
        if fmt.returncode != 0:
            problems.append(f"{name}: msgfmt --check fails:\n{fmt.stderr}")
        elif re.search(r"untranslated|fuzzy", fmt.stderr):
            problems.append(f"{name}: not every message is translated: {fmt.stderr.strip()} "
                            "(update-po, then translate those)")
        for msgid, strs in entries(merged):
            if "\n" not in msgid.rstrip("\n"):
                continue
            for s in strs:
                for line in s.splitlines():
                    if len(line) > 80:
                        problems.append(f"{name}: a line of {len(line)} columns: {line}")
    return problems


def check(po_dir: str, pot: str) -> list[str]:
    problems = []
    if messages(os.path.join(po_dir, "zirko.pot")) != messages(pot):
        problems.append("po/zirko.pot differs from the messages the sources mark: "
                        "cmake --build build --target update-po")
    with open(os.path.join(po_dir, "LINGUAS")) as f:
        for lang in f.read().split():
            problems += check_language(os.path.join(po_dir, lang + ".po"), pot)
    return problems


HEADER = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"
"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n"

'''
POT = HEADER + '#, c-format\nmsgid "cannot open %s"\nmsgstr ""\n\nmsgid "Usage:\\nmore\\n"\nmsgstr ""\n'
GOOD = HEADER + '#, c-format\nmsgid "cannot open %s"\nmsgstr "не удалось открыть %s"\n\n' \
    'msgid "Usage:\\nmore\\n"\nmsgstr "Использование:\\nещё\\n"\n'
BROKEN = {
    "untranslated": GOOD.replace('msgstr "не удалось открыть %s"', 'msgstr ""'),
    "fuzzy": GOOD.replace("#, c-format", "#, fuzzy, c-format"),
    "format": GOOD.replace("открыть %s", "открыть %d"),
    "width": GOOD.replace("ещё", "ещё " * 30),
    "missing": GOOD.replace('#, c-format\nmsgid "cannot open %s"\nmsgstr "не удалось открыть %s"\n\n', ""),
}


def self_test() -> list[str]:
    problems = []
    with tempfile.TemporaryDirectory() as work:
        pot = os.path.join(work, "zirko.pot")
        with open(pot, "w") as f:
            f.write(POT)
        with open(os.path.join(work, "LINGUAS"), "w") as f:
            f.write("ru\n")
        for case, text in [("good", GOOD)] + list(BROKEN.items()):
            with open(os.path.join(work, "ru.po"), "w") as f:
                f.write(text)
            found = check(work, pot)
            if (case == "good") == bool(found):
                problems.append(f"self-test {case}: {'found ' + str(found) if found else 'nothing found'}")
    return problems


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--po", help="the po/ folder")
    ap.add_argument("--pot", help="the template the build made")
    ap.add_argument("--self-test", action="store_true")
    opts = ap.parse_args()
    problems = self_test() if opts.self_test else check(opts.po, opts.pot)
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
