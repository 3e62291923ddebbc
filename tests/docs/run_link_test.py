#!/usr/bin/python3
"""The manual's Run links in headless Chromium: on the built manual beside the web page (as
./dev web lays them out), the first example's link of each language's first page opens the
page with that program, which runs and shows on its screen what the manual says it prints.
An example with files beside it (a USES file) runs from its link too. Every page's links, in
order, hold its examples' programs, files, input and seeds.

    tests/docs/run_link_test.py path/to/build-web
"""
import base64
import html.parser
import os
import sys
import unittest
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path[:0] = [HERE, os.path.join(TOP, "tests", "web")]
import manual_pages  # noqa: E402
import test_web  # noqa: E402

LABELS = {"en": "Run", "ru": "Запустить"}


class Links(html.parser.HTMLParser):
    """The addresses of a built page's Run links, in order."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "zirko-run-link" in (attrs.get("class") or "").split():
            self.found.append(attrs["href"])


def unpacked(data: str) -> str:
    return zlib.decompress(base64.urlsafe_b64decode(data + "=" * (-len(data) % 4)), -15).decode("utf-8")


def opened(href: str):
    """What the page makes of a Run link: the program's text, its name, the query, the files."""
    url = urllib.parse.urlsplit(href)
    fragment = urllib.parse.parse_qs(url.fragment)
    files = dict((name, unpacked(data)) for name, _, data in (f.partition(":") for f in fragment.get("file", [])))
    return (unpacked(fragment["z"][0]), fragment["name"][0],
            {k: v[0] for k, v in urllib.parse.parse_qs(url.query).items()}, files)


class RunLinks(test_web.Site):
    # The web test's server, browser and ways to read the page, from the class its page tests
    # share (which has no tests of its own to run here).
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A desktop's window: the manual's layout with its side index, as a reader sees it.
        cls.browser.set_window_size(1280, 1024)

    def run_from_link(self, page, index, example):
        """Opens the page, follows its index-th Run link; the run's screen shows the output."""
        self.browser.get(self.base + page)
        link = self.browser.find_elements("css selector", "a.zirko-run-link")[index]
        self.browser.get(link.get_attribute("href"))
        self.wait_for(lambda: self.js("return window.zirkoRun && window.zirkoRun.ended ? 1 : 0"), "the run to end")
        self.assertEqual(self.exit_code(), str(example.exit))
        self.assertEqual(self.js("return document.getElementById('source').value"), example.program)
        lines = [line.rstrip() for line in self.screen_text().split("\n")]
        want = example.output.rstrip("\n").split("\n")
        self.assertTrue(any(lines[i:i + len(want)] == want for i in range(len(lines))),
                        "the screen %r does not show %r" % (lines, want))

    def test_an_example_with_a_file_beside_it_runs_from_its_link(self):
        for language in LABELS:
            with self.subTest(language=language):
                name = "guide/13-bigger-programs.md"
                examples = manual_pages.read(os.path.join(TOP, "docs", "manual", language, name)).examples
                index, example = next((i, ex) for i, ex in enumerate(examples) if ex.files and not ex.args)
                self.run_from_link("manual/%s/%s.html" % (language, name[:-3]), index, example)

    def test_the_first_example_runs_from_its_link(self):
        for language, label in LABELS.items():
            with self.subTest(language=language):
                example = manual_pages.read(os.path.join(TOP, "docs", "manual", language, "index.md")).examples[0]
                self.browser.get(self.base + "manual/%s/index.html" % language)
                link = self.browser.find_element("css selector", "a.zirko-run-link")
                self.assertEqual(link.text, label)
                link.click()
                self.wait_for(lambda: self.js("return window.zirkoRun && window.zirkoRun.module ? 1 : 0"),
                              "the run to start")
                self.assertEqual(self.exit_code(), str(example.exit))
                self.assertEqual(self.js("return document.getElementById('source').value"), example.program)
                lines = [line.rstrip() for line in self.screen_text().split("\n")]
                want = example.output.rstrip("\n").split("\n")
                self.assertTrue(any(lines[i:i + len(want)] == want for i in range(len(lines))),
                                "the screen %r does not show %r" % (lines, want))


    def test_each_example_has_its_link_with_its_program_input_and_seed(self):
        for language in LABELS:
            site = os.path.join(test_web.BUILD_WEB, "manual", language)
            source = os.path.join(TOP, "docs", "manual", language)
            for name in manual_pages.pages(os.path.join(TOP, "docs", "manual"), language):
                with self.subTest(page=language + "/" + name):
                    parser = Links()
                    with open(os.path.join(site, name[:-3] + ".html"), encoding="utf-8") as f:
                        parser.feed(f.read())
                    examples = manual_pages.read(os.path.join(source, name)).examples
                    self.assertEqual(len(parser.found), len(examples))
                    for href, ex in zip(parser.found, examples):
                        depth = name.count("/") + 2
                        self.assertTrue(href.startswith("../" * depth + "index.html"), href)
                        program, _, query, files = opened(href)
                        self.assertEqual(program, ex.program)
                        self.assertEqual(files, ex.files)
                        seeds = [a[len("--seed="):] for a in ex.args if a.startswith("--seed=")]
                        want = {"input": ex.input} if ex.input else {}
                        want.update({"seed": seeds[-1]} if seeds else {})
                        self.assertEqual(query, want, "the example at line %d" % ex.line)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    test_web.BUILD_WEB = os.path.abspath(sys.argv[1])
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)
