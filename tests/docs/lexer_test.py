#!/usr/bin/env python3
"""The manual's Pygments lexer (docs/manual/_ext/zirko_lexer.py) against the TextMate grammar:
on every line of the examples and the editors' fixture, each character is of the same kind
in both (a comment, a print's text, a label, a number, an operator ...), and the places
tests/editors/cases.py names are what it says they are.

    lexer_test.py --top SOURCE_TREE
"""
import argparse
import os
import sys

from pygments.token import (Comment, Keyword, Name, Number, Operator, String)

TOKEN_KINDS = [  # the most specific first
    (Comment.Special, "ignored"), (Comment.Preproc, "define"), (Comment, "comment"),
    (Name.Entity, "macro name"), (Name.Constant, "macro"), (Keyword.Namespace, "uses"),
    (String.Other, "file"), (Keyword.Declaration, "program"), (String.Double, "print"),
    (Name.Label, "label"), (Name.Function, "reference"), (Keyword.Reserved, "return"),
    (Name.Builtin, "statement"), (Keyword, "transfer"), (Number, "number"), (String.Single, "quoted"),
    (Operator, "operator"),
]
# Kinds the grammar tells apart by their place only: one token type serves both.
SAME = {"macro value": "quoted"}


def token_kind(token) -> str:
    return next((kind for t, kind in TOKEN_KINDS if token in t), "plain")


def scope_kind(scopes: list, kinds: dict) -> str:
    """The kind whose scope is the longest beginning of the innermost scope, punctuation aside."""
    names = [n for s in scopes[1:] if s for n in s.split() if not n.startswith(("punctuation.", "meta."))]
    if not names:
        return "plain"
    best = max((p for p in kinds if p and names[-1].startswith(p)), key=len, default=None)
    return SAME.get(kinds[best], kinds[best]) if best else "plain"


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--top", required=True)
    a = ap.parse_args()
    sys.path[:0] = [os.path.join(a.top, "tests", "editors"), os.path.join(a.top, "docs", "manual", "_ext")]
    import cases
    import textmate
    import zirko_lexer

    grammar = textmate.Grammar(os.path.join(a.top, "editors", "textmate", "zirko.tmLanguage.json"))
    by_scope = {scope: kind for kind, (scope, _) in cases.KINDS.items()}
    lexer = zirko_lexer.ZirkoLexer(stripnl=False, ensurenl=True)
    kinds_of = {}
    failures = []
    for name in cases.all_files(a.top):
        lines = cases.read_lines(a.top, name)
        scopes = grammar.tokenize(lines)
        ours = []
        for _, token, text in lexer.get_tokens_unprocessed("\n".join(lines) + "\n"):
            ours += [token_kind(token)] * len(text)
        kinds_of[name] = ours
        at = 0
        for number, line in enumerate(lines, 1):
            for i, ch in enumerate(line):
                want = scope_kind(scopes[number - 1][i], by_scope)
                if ours[at + i] != want:
                    failures.append(f"{name}:{number}:{i + 1}: {ch!r} in {line!r} is {ours[at + i]} to the lexer, "
                                    f"{want} to the grammar")
                    break
            at += len(line) + 1
    # The named places, to the lexer (where a check names a kind the lexer folds, its fold).
    starts = {}
    for name in kinds_of:
        lines = cases.read_lines(a.top, name)
        starts[name] = [sum(len(l) + 1 for l in lines[:k]) for k in range(len(lines))]
    checks, missing = cases.expectations(a.top)

    def look(name, number, index, kind):
        got = kinds_of[name][starts[name][number - 1] + index]
        return None if got == SAME.get(kind, kind) else got

    failures += missing + cases.failures_of(checks, look)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
