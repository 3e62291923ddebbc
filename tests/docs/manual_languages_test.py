#!/usr/bin/env python3
"""The two-language check on fixtures/languages: index.md is in step (its programs differ in
comments and trailing blanks only); only.md, order.md and pair.md hold one fault of each kind."""
import os
import unittest

import manual_languages

MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "languages")

FAULTS = [
    ("en/only.md", "no ru counterpart"),
    ("ru/pair.md:4", "the heading '## A' has no (target)= line"),
    ("ru/pair.md:6", "fx-index stands also at ru/index.md:1"),
    ("ru/order.md:4", "another order: fx-order-b where en has fx-order-a"),
    ("en/pair.md:4", "fx-pair-a is only in en"),
    ("en/pair.md:7", "fx-pair-b is only in en"),
    ("ru/pair.md:6", "fx-index is only in ru"),
    ("ru/pair.md:9", "the program differs outside its comments: @@ -2 +2 @@ | -[2] | +[3]"),
    ("ru/pair.md:9", "output: en '2\\n', ru '3\\n'"),
    ("ru/pair.md:25", "example 3 of the page is only in ru"),
]


class TwoLanguages(unittest.TestCase):
    def test_each_fault_is_named_and_the_page_in_step_has_none(self):
        faults = manual_languages.check(MANUAL)
        self.assertEqual(len(faults), len(FAULTS), "\n".join("%s: %s" % f for f in faults))
        for (place, what), (want_place, words) in zip(faults, FAULTS):
            self.assertEqual(place, want_place, what)
            self.assertIn(words, what)
        self.assertFalse([f for f in faults if "index.md" in f[0] and "stands also" not in f[1]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
