#!/usr/bin/env python3
"""The doc test's reading of pages and its runs, on fixtures/good.md (every block kind, as
the manual uses them) and fixtures/faults.md (each fault a page can have, each once).

    manual_pages_test.py --zirko build/zirko
"""
import argparse
import os
import sys
import unittest

import manual_examples
import manual_pages

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
ZIRKO = None

# The faults of faults.md: line, words of the message.
FAULTS = [
    (3, "no ```output block"),
    (10, "```output block that belongs to no program"),
    (14, "takes no options (extra)"),
    (18, "does not know the option 'exti=1'"),
    (21, "a second ```output"),
    (27, "a second ```input"),
    (30, "```file needs one file name"),
    (40, "```written needs one file name"),
    (43, "must stay in the working directory"),
    (46, "prints 'wrong output\\n', the page says 'right output\\n'"),
    (55, "exit code 0, the page says 3"),
    (62, "file never.txt is not there"),
    (72, "a whole program (it has its PROGRAM line) in a ```text block"),
    (77, "never closed"),
    (77, "no ```output block"),
]


class Reading(unittest.TestCase):
    def test_the_good_page_makes_its_examples_whole(self):
        page = manual_pages.read(os.path.join(FIXTURES, "good.md"))
        self.assertEqual(page.problems, [])
        self.assertEqual([e.line for e in page.examples], [10, 30, 50])
        first, failing, empty = page.examples
        self.assertEqual(first.program, "PROGRAM\n[copy]                    ; a comment\n")
        self.assertEqual(first.files, {"in.txt": "AB\n"})
        self.assertEqual(first.input, "12\n")
        self.assertEqual((first.output, first.exit, first.args), ("copy\n", 0, ["--seed=1", "--stream"]))
        self.assertEqual(first.written, {"in.txt": "AB\n"})
        self.assertEqual((failing.exit, failing.input), (200, None))
        self.assertEqual((empty.program, empty.output), ("PROGRAM\n", ""))

    def test_targets_and_headings_are_found_outside_fences_only(self):
        page = manual_pages.read(os.path.join(FIXTURES, "good.md"))
        self.assertEqual(page.targets, [(1, "fixture-good"), (27, "fixture-good-fail")])
        self.assertEqual([(h[0], h[2]) for h in page.headings], [(2, "fixture-good"), (28, "fixture-good-fail")])

    def test_comments_and_trailing_blanks_do_not_count_in_a_program(self):
        self.assertEqual(manual_pages.program_lines("PROGRAM  ; start\n[a;b]\n; alone\n"),
                         ["PROGRAM", "[a", "", ""])


class Running(unittest.TestCase):
    def test_the_good_page_passes(self):
        self.assertEqual(manual_examples.check(ZIRKO, [os.path.join(FIXTURES, "good.md")]), [])

    def test_each_fault_is_named_at_its_line(self):
        path = os.path.join(FIXTURES, "faults.md")
        faults = manual_examples.check(ZIRKO, [path])
        self.assertEqual(len(faults), len(FAULTS), "\n".join("%d: %s" % f[1:] for f in faults))
        for (page, line, what), (want_line, words) in zip(faults, FAULTS):
            self.assertEqual((page, line), (path, want_line), what)
            self.assertIn(words, what)

    def test_a_longer_output_shows_as_a_diff(self):
        text = manual_examples.differs("prints", "1\n2\n3\n", "1\n5\n3\n")
        self.assertIn("-5\n", text)
        self.assertIn("+2\n", text)


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--zirko", required=True)
    a, rest = ap.parse_known_args()
    ZIRKO = os.path.abspath(a.zirko)
    unittest.main(argv=sys.argv[:1] + rest, verbosity=2)
