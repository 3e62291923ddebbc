#!/usr/bin/env python3
"""Finds messages for people in the sources that no translation mark takes.

A string literal that holds two English words in a row (a phrase, as a message has) must
stand inside _(...), N_(...) or TranslatedPlural(...) (src/machine/messages.h), unless the
list of exceptions below names it with its reason, or its file is one of those whose
messages are not marked yet. Comments, #include lines and static_assert messages are not looked at.
"""
import argparse
import os
import re
import sys

# (file, text the literal holds, why it stays as it is)
EXCEPTIONS = [
    ("src/machine/bgi.cpp", "BGI Error: Graphics not initialized", "the console's own message, as programs show it"),
    ("src/machine/process.cpp", "Runtime error %03d at %04X:%04X.", "the console's own message, as programs show it"),
    ("src/interp/debugger.cpp", "stopped at ", "a --debug-commands answer's first words, which tools read"),
    ("src/interp/debugger.cpp", "interrupted by Ctrl+Break", "a --debug-commands answer, which tools read"),
    ("src/interp/debugger.cpp", " changed from ", "a --debug-commands answer's fixed words, which tools read"),
    ("src/interp/debugger.cpp", "exited with ", "a --debug-commands answer's first words, which tools read"),
    ("src/interp/debugger.cpp", "saved cell ", "a --debug-commands answer's first words, which tools read"),
    ("src/interp/debugger.cpp", "where bt", "a command's names, typed as they are in every language"),
    ("src/interp/debugger.cpp", "no breakpoints", "a --debug-commands answer, which tools read"),
    ("src/interp/code_cache.h", "", "the decoded operations' descriptions beside their list, for the source's reader"),
]

LITERAL_PHRASE = re.compile(r"[a-z]{2,} +[a-z']{2,}")
# A compile-time check's message is for the developer who breaks it.
STATIC_ASSERT = re.compile(r"static_assert\([^;]*$")
MARK = re.compile(r"(?:\b_|\bN_|\bN_PLURAL|\bTranslatedPlural)\(\s*$")
PLURAL_SECOND = re.compile(r"^\s*,\s*$")


def literals(text: str):
    """(offset, contents, code before it) of each string literal, comments skipped; adjacent
    literals come as one."""
    out = []
    i, n = 0, len(text)
    code_since = 0
    while i < n:
        c = text[i]
        if text.startswith("//", i) or text.startswith("#include", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            start = i
            parts = []
            while True:
                j = i + 1
                while j < n and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
                parts.append(text[i + 1:j])
                i = j + 1
                k = i
                while k < n and text[k] in " \t\n":
                    k += 1
                if k < n and text[k] == '"':
                    i = k
                    continue
                break
            out.append((start, "".join(parts), text[code_since:start]))
            code_since = i
        else:
            i += 1
    return out


def check(top: str) -> list[str]:
    problems = []
    for folder, _, names in os.walk(os.path.join(top, "src")):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, top)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            marked_before = False
            for offset, contents, before in literals(text):
                marked = bool(MARK.search(before)) or (marked_before and PLURAL_SECOND.match(before))
                marked_before = bool(MARK.search(before)) and before.rstrip().endswith(("TranslatedPlural(", "N_PLURAL("))
                if marked or not LITERAL_PHRASE.search(contents) or STATIC_ASSERT.search(before):
                    continue
                if any(rel == f and (t in contents) for f, t, _ in EXCEPTIONS):
                    continue
                line = text.count("\n", 0, offset) + 1
                problems.append(f'{rel}:{line}: a message outside _(): "{contents[:70]}"')
    return problems


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--top", required=True)
    opts = ap.parse_args()
    problems = check(opts.top)
    print("\n".join(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
