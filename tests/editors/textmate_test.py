#!/usr/bin/env python3
"""Tokenizes the examples and fixture.zk with the TextMate grammar and checks the scopes at
the places cases.py names, and on every line what the loader decides (comments, statements'
first bytes, print texts, label names)."""
import argparse
import os
import sys

import cases
import textmate


def deepest_matches(scopes: list, prefix) -> bool:
    """Whether the innermost scope, punctuation aside, begins with prefix (None: whether the
    character has no scope but meta ones)."""
    if prefix is None:
        return all(s == scopes[0] or s.startswith("meta.") for s in scopes)
    inner = [s for s in scopes if not s.startswith("punctuation.")]
    return inner[-1].startswith(prefix)


def check(top: str, grammar: textmate.Grammar) -> list:
    tokens = {}
    for name in cases.all_files(top):
        lines = cases.read_lines(top, name)
        tokens[name] = grammar.tokenize(lines)
    checks, failures = cases.expectations(top)

    def look(name, number, index, kind):
        got = tokens[name][number - 1][index]
        return None if deepest_matches(got, cases.KINDS[kind][0]) else " ".join(got[1:]) or "unscoped"

    return failures + cases.failures_of(checks, look)


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--top", required=True, help="the source tree")
    a = ap.parse_args()
    grammar = textmate.Grammar(os.path.join(a.top, "editors", "textmate", "zirko.tmLanguage.json"))
    failures = check(a.top, grammar)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
