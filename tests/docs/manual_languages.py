#!/usr/bin/env python3
"""Checks that the manual's two languages stay in step: the same pages, the same section
targets in the same order, every heading under a target, each target once in a language,
and the same examples (the programs compared without comments, i.e. each line cut at ';',
and without trailing blanks; files, input, output, exit codes and options exactly).

    manual_languages.py MANUAL_DIR     (the folder holding en/ and ru/)

Each fault is printed as LANGUAGE/PAGE:LINE: what is wrong; the exit status is 1 when there
is any.
"""
import argparse
import difflib
import os
import sys

import manual_pages

LANGUAGES = ("en", "ru")


def compare_examples(first: manual_pages.Example, second: manual_pages.Example) -> list:
    """What differs between an example and its translation."""
    out = []
    a, b = manual_pages.program_lines(first.program), manual_pages.program_lines(second.program)
    if a != b:
        diff = [d for d in difflib.unified_diff(a, b, lineterm="", n=0) if not d.startswith(("---", "+++"))]
        out.append("the program differs outside its comments: " + " | ".join(diff))
    for field in ("files", "input", "output", "exit", "args", "written"):
        if getattr(first, field) != getattr(second, field):
            out.append("%s: en %r, ru %r" % (field, getattr(first, field), getattr(second, field)))
    return out


def check(top: str) -> list:
    """(place, fault) of the whole manual under top."""
    faults = []
    lists = {lang: manual_pages.pages(top, lang) for lang in LANGUAGES}
    en, ru = LANGUAGES
    for lang, other in ((en, ru), (ru, en)):
        for name in lists[lang]:
            if name not in lists[other]:
                faults.append(("%s/%s" % (lang, name), "the page has no %s counterpart" % other))
    read = {}
    for lang in LANGUAGES:
        seen = {}
        for name in lists[lang]:
            page = manual_pages.read(os.path.join(top, lang, name))
            read[lang, name] = page
            where = "%s/%s" % (lang, name)
            for line, text, target in page.headings:
                if target is None:
                    faults.append(("%s:%d" % (where, line), "the heading %r has no (target)= line before it" % text))
            for line, slug in page.targets:
                if slug in seen:
                    faults.append(("%s:%d" % (where, line), "the target %s stands also at %s" % (slug, seen[slug])))
                else:
                    seen[slug] = "%s:%d" % (where, line)
    for name in lists[en]:
        if name not in lists[ru]:
            continue
        a, b = read[en, name], read[ru, name]
        sa, sb = [t for _, t in a.targets], [t for _, t in b.targets]
        if sa != sb:
            for lang, page, mine, theirs in ((en, a, sa, sb), (ru, b, sb, sa)):
                for line, slug in page.targets:
                    if slug not in theirs:
                        faults.append(("%s/%s:%d" % (lang, name, line), "the section %s is only in %s" % (slug, lang)))
            if sorted(sa) == sorted(sb):
                k = next(i for i, (x, y) in enumerate(zip(sa, sb)) if x != y)
                faults.append(("ru/%s:%d" % (name, b.targets[k][0]),
                               "the sections stand in another order: %s where en has %s" % (sb[k], sa[k])))
        for k in range(max(len(a.examples), len(b.examples))):
            if k >= len(a.examples) or k >= len(b.examples):
                lang, page = (ru, b) if k >= len(a.examples) else (en, a)
                faults.append(("%s/%s:%d" % (lang, name, page.examples[k].line),
                               "example %d of the page is only in %s" % (k + 1, lang)))
                continue
            for what in compare_examples(a.examples[k], b.examples[k]):
                faults.append(("ru/%s:%d" % (name, b.examples[k].line),
                               "example %d (en line %d): %s" % (k + 1, a.examples[k].line, what)))
    return faults


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("manual", help="the folder holding en/ and ru/")
    a = ap.parse_args()
    faults = check(a.manual)
    for place, what in faults:
        print("%s: %s" % (place, what))
    if not faults:
        print("both languages in step: %d pages" % len(manual_pages.pages(a.manual, LANGUAGES[0])))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
