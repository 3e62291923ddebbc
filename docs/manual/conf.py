# Sphinx's configuration of the manual, one site a language: docs/manual/build.py runs
# sphinx-build on en/ or ru/ with this folder as the configuration's and -D language=...;
# the extension _ext/zirko_manual.py sets what differs between the languages.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "_ext"))

project = "ZIRKO"
author = "the ZIRKO developers"
extensions = ["myst_parser", "zirko_manual"]
source_suffix = {".md": "markdown"}
root_doc = "index"
exclude_patterns = ["_build"]
templates_path = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "_templates")]
html_static_path = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "_static")]
html_css_files = ["zirko.css"]
html_theme = "furo"
html_sidebars = {"**": ["sidebar/brand.html", "sidebar/language.html", "sidebar/search.html",
                        "sidebar/scroll-start.html", "sidebar/navigation.html", "sidebar/scroll-end.html"]}
html_copy_source = False
html_show_sourcelink = False
html_last_updated_fmt = None
highlight_language = "none"
pygments_style = "tango"
myst_enable_extensions = ["colon_fence"]
# The reference as zirko-language(7); build.py gives its man build the first page
# zirko-language.md, which holds the reference's pages.
man_pages = [("zirko-language", "zirko-language", "the ZIRKO language reference", [], 7)]
man_show_urls = False
