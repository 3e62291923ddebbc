#!/usr/bin/python3
"""Builds the manual with Debian's Sphinx: HTML, one site a language (OUT/en, OUT/ru), or the
reference as the man page zirko-language(7) in each language (OUT/man7/zirko-language.7 and
OUT/ru/man7/zirko-language.7). Every warning is an error.

    build.py html OUT [--no-run-links]
    build.py man OUT

--no-run-links leaves out the links that open an example in the web page, for a copy of
the manual with no page beside it.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LANGUAGES = ("en", "ru")
# The man page's own first document: the reference's pages under a title of its own (its
# description in the NAME section is the extension's, in the page's language).
MAN_ROOT = "# zirko-language\n\n```{toctree}\n:glob:\n\nreference/[0-9]*\n```\n"


def sphinx(builder, source, out, language, *more):
    subprocess.run([sys.executable, "-m", "sphinx", "-b", builder, "-W", "--keep-going", "-q", "-c", HERE,
                    "-d", os.path.join(out, ".doctrees"), "-D", "language=" + language, *more, source, out],
                   check=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))  # no caches in the tree


def html(out, *options):
    more = ["-D", "zirko_run_links=0"] if "--no-run-links" in options else []
    for language in LANGUAGES:
        target = os.path.join(out, language)
        sphinx("html", os.path.join(HERE, language), target, language, *more)
        for leftover in (".doctrees", ".buildinfo"):
            path = os.path.join(target, leftover)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)


def man(out):
    for language in LANGUAGES:
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "src")
            shutil.copytree(os.path.join(HERE, language), source)
            with open(os.path.join(source, "zirko-language.md"), "w", encoding="utf-8") as f:
                f.write(MAN_ROOT)
            # The site's first page stays, for the links to it, but in no table of contents.
            index = os.path.join(source, "index.md")
            with open(index, encoding="utf-8") as f:
                text = f.read()
            with open(index, "w", encoding="utf-8") as f:
                f.write("---\norphan: true\n---\n" + text)
            built = os.path.join(work, "man")
            sphinx("man", source, built, language, "-D", "man_make_section_directory=0",
                   "-D", "root_doc=zirko-language")
            folder = os.path.join(out, *([] if language == "en" else [language]), "man7")
            os.makedirs(folder, exist_ok=True)
            shutil.copy(os.path.join(built, "zirko-language.7"), folder)


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["html"] and len(args) in (2, 3) and args[2:] in ([], ["--no-run-links"]):
        html(os.path.abspath(args[1]), *args[2:])
    elif args[:1] == ["man"] and len(args) == 2:
        man(os.path.abspath(args[1]))
    else:
        sys.exit(__doc__)
