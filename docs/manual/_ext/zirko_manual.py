"""The manual's own Sphinx extension: the ZIRKO lexer for ```zirko blocks, what differs
between the two sites (title, the link to the other language), and a Run link under each
example that opens the web page with the program loaded.

The page sits beside the manual as ./dev web lays them out, build-web/index.html beside
build-web/manual/LANGUAGE/, and takes a program in its share-link form (see
src/host/browser_page.js): the fragment #name=NAME&z=DATA, DATA the source compressed with
raw deflate and written in base64url without padding, and for each of the example's ```file
blocks file=NAME:DATA; what the example types in (its ```input block) and its --seed go in
the page's query, ?input=TEXT and ?seed=N."""
import base64
import os
import shlex
import urllib.parse
import zlib

from docutils import nodes

from zirko_lexer import ZirkoLexer

LANGUAGES = {
    "en": {"name": "English", "title": "The ZIRKO manual", "run": "Run",
           "run_title": "Open this program in the web page", "man": "the ZIRKO language reference",
           "output": "It prints:", "nothing": "It prints nothing.", "exit": "exit code {}", "args": "run with {}",
           "input": "Typed in:", "file": "The file {} beside it:", "written": "Afterwards {} holds:"},
    "ru": {"name": "Русский", "title": "Руководство по ZIRKO", "run": "Запустить",
           "run_title": "Открыть эту программу на веб-странице", "man": "справочник по языку ZIRKO",
           "output": "Печатает:", "nothing": "Ничего не печатает.", "exit": "код завершения {}",
           "args": "запуск с {}", "input": "Ввод с клавиатуры:", "file": "Файл {} рядом с ней:",
           "written": "После запуска {} содержит:"},
}
PROGRAM_NAME = "example.zk"


def _packed(text: str) -> str:
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = packer.compress(text.encode("utf-8")) + packer.flush()
    return base64.urlsafe_b64encode(packed).decode("ascii").rstrip("=")


def share_fragment(program: str, name: str = PROGRAM_NAME, files=()) -> str:
    """The web page's share-link fragment for this program and the files beside it (name,
    text), without the '#'."""
    return urllib.parse.urlencode([("name", name), ("z", _packed(program))] +
                                  [("file", n + ":" + _packed(text)) for n, text in files])


def page_prefix(docname: str) -> str:
    """From a page of the manual to the folder that holds the web page."""
    return "../" * (docname.count("/") + 2)


def _words(app):
    return LANGUAGES.get(app.config.language, LANGUAGES["en"])


def _other(app):
    return next(code for code in LANGUAGES if code != (app.config.language or "en"))


def config_inited(app, config):
    words = LANGUAGES.get(config.language, LANGUAGES["en"])
    config.html_title = words["title"]
    config.project = words["title"]
    config.man_pages = [(name, page, words["man"], authors, section)
                        for name, page, _, authors, section in config.man_pages]


def label_blocks(app, doctree):
    """Says above each block that belongs to an example what it is (the fence's info string,
    read from the page, as the doc test reads it), and shows it as plain text. The program
    keeps its input, its seed and the files before it for its Run link."""
    words = _words(app)
    lines, program, files = {}, None, []
    for block in list(doctree.findall(nodes.literal_block)):
        kind = block.get("language")
        if kind == "zirko":
            program, program["zirko_files"], files = block, files, []
        if kind not in ("output", "input", "file", "written") or not block.source or not block.line:
            continue
        if block.source not in lines:
            with open(block.source, encoding="utf-8") as f:
                lines[block.source] = f.read().split("\n")
        info = shlex.split(lines[block.source][block.line - 1].strip().lstrip("`~"))[1:]
        if kind == "input" and program is not None:
            program["zirko_query"] = program.get("zirko_query", {}) | {"input": block.astext()}
        if kind == "output":
            options = dict(w.partition("=")[::2] for w in info)
            seed = [a for a in shlex.split(options.get("args", "")) if a.startswith("--seed=")]
            if seed and program is not None:
                program["zirko_query"] = program.get("zirko_query", {}) | {"seed": seed[0][len("--seed="):]}
            notes = ([words["args"].format(options["args"])] if options.get("args") else []) + \
                    ([words["exit"].format(options["exit"])] if options.get("exit", "0") != "0" else [])
            text = words["output"] if block.astext() else words["nothing"]
            if notes:
                text = text.rstrip(":.") + " (" + "; ".join(notes) + ")" + text[-1]
        else:
            text = words[kind].format(info[0] if info else "")
        if kind == "file" and info:
            files.append((info[0], block.astext() if block.astext().endswith("\n") else block.astext() + "\n"))
        block["language"] = "none"
        label = nodes.paragraph("", text, classes=["zirko-block-label"])
        block.parent.insert(block.parent.index(block), label)
        if kind == "output" and not block.astext():
            block.parent.remove(block)


def add_run_links(app, doctree, docname):
    if app.builder.format != "html" or not app.config.zirko_run_links:
        return
    words = _words(app)
    for block in list(doctree.findall(nodes.literal_block)):
        if block.get("language") != "zirko":
            continue
        # The program as the doc test runs it; what it types and its seed as the page's query.
        program = block.astext() if block.astext().endswith("\n") else block.astext() + "\n"
        query = urllib.parse.urlencode(block.get("zirko_query", {}))
        href = page_prefix(docname) + "index.html" + ("?" + query if query else "") + "#" + share_fragment(program, files=block.get("zirko_files", []))
        link = nodes.reference("", words["run"], refuri=href, reftitle=words["run_title"])
        link["classes"].append("zirko-run-link")
        para = nodes.paragraph("", "", link, classes=["zirko-run"])
        block.parent.insert(block.parent.index(block) + 1, para)


def section_link(app, env, node, contnode):
    """[text](#slug) reaches the section whose target line is (slug)=, on any page (MyST asks
    here with the type "any" once its own look-up found nothing)."""
    target = node.get("reftarget", "")
    if node.get("reftype") not in ("myst", "any") or not target.startswith("#"):
        return None
    std = env.get_domain("std")
    node["reftarget"] = target[1:].lower()
    return std.resolve_xref(env, node["refdoc"], app.builder, "ref", target[1:].lower(), node, contnode)


def page_context(app, pagename, templatename, context, doctree):
    other = _other(app)
    context["zirko_other_code"] = other
    context["zirko_other_name"] = LANGUAGES[other]["name"]
    context["zirko_other_url"] = "../" * (pagename.count("/") + 1) + other + "/" + pagename + ".html"


def setup(app):
    app.add_lexer("zirko", ZirkoLexer)
    # Off where no web page stands beside the manual (the installed copy).
    app.add_config_value("zirko_run_links", True, "html", [bool])
    app.connect("config-inited", config_inited)
    app.connect("doctree-read", label_blocks)
    app.connect("doctree-resolved", add_run_links)
    app.connect("html-page-context", page_context)
    app.connect("missing-reference", section_link)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
