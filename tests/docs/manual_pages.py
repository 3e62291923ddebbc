"""Reads the manual's Markdown pages: their fenced blocks, their section targets and headings,
and the examples the blocks make.

An example is a fenced block ```zirko holding a whole program. The blocks around it, with only
blank lines between, belong to it:
  ```file NAME      (before the program) a file put in the working directory first
  ```input          (after it) standard input, exactly as typed
  ```output [exit=N] [args=OPTS]
                    (after it) what the program prints, exactly: the console output after
                    the load's "Обработка...[ок]" and before "Все!!!" (so no banner);
                    exit=N the exit code (default 0); args= more options (quoted when
                    there are several: args="--headless --seed=1"); driver=none runs it
                    without the graphics driver that every other example has beside it
  ```written NAME   (after it) what file NAME holds after the run
Every program has exactly one output block; a block of these kinds that belongs to no
program, an unclosed fence, an option the format does not know or a whole program in a
block of another kind (which would go unchecked) is a fault of the page.
"""
import dataclasses
import os
import re
import shlex

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})(.*)$")
TARGET = re.compile(r"^\(([^()\s]+)\)=\s*$")
HEADING = re.compile(r"^ {0,3}#{1,6}(\s|$)")
ATTACHED = ("file", "input", "output", "written")


@dataclasses.dataclass
class Block:
    line: int  # of the opening fence, from 1
    kind: str  # the info string's first word
    words: list  # the info string's further words, as a shell splits them
    text: str  # the lines between the fences, each ending in a line end
    follows_block: bool  # only blank lines stand between the block before and this one


@dataclasses.dataclass
class Example:
    line: int
    program: str
    files: dict = dataclasses.field(default_factory=dict)
    input: str = None
    output: str = None
    exit: int = 0
    args: list = dataclasses.field(default_factory=list)
    written: dict = dataclasses.field(default_factory=dict)
    driver: bool = True  # SVGA256.BGI in the working directory


@dataclasses.dataclass
class Page:
    path: str
    blocks: list
    targets: list  # (line, slug) in the page's order
    headings: list  # (line, text, slug of the target line just before it or None)
    examples: list
    problems: list  # (line, what is wrong)


def read(path: str) -> Page:
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    page = Page(path, [], [], [], [], [])
    i, since_block, previous = 0, False, ""
    while i < len(lines):
        line = lines[i]
        m = FENCE.match(line)
        if m:
            fence, info = m.group(1), m.group(2).strip()
            closing = re.compile("^ {0,3}" + re.escape(fence[0]) + "{%d,}\\s*$" % len(fence))
            j = i + 1
            while j < len(lines) and not closing.match(lines[j]):
                j += 1
            if j == len(lines):
                page.problems.append((i + 1, "the fence opened here is never closed"))
            try:
                words = shlex.split(info)
            except ValueError as e:
                page.problems.append((i + 1, "the info string %r does not split: %s" % (info, e)))
                words = info.split()
            body = "".join(t + "\n" for t in lines[i + 1:j])
            page.blocks.append(Block(i + 1, words[0] if words else "", words[1:], body,
                                     bool(page.blocks) and not since_block))
            since_block, previous, i = False, "", j + 1
            continue
        t = TARGET.match(line)
        if t:
            page.targets.append((i + 1, t.group(1)))
        elif HEADING.match(line):
            before = TARGET.match(previous)
            page.headings.append((i + 1, line.strip(), before.group(1) if before else None))
        if line.strip():
            since_block = True
            previous = line
        i += 1
    _gather(page)
    return page


def _gather(page: Page) -> None:
    """Makes the examples of the page's blocks; faults go to page.problems."""
    blocks, claimed = page.blocks, set()
    for k, b in enumerate(blocks):
        if b.kind != "zirko":
            continue
        ex = Example(b.line, b.text)
        if b.words:
            page.problems.append((b.line, "a ```zirko block takes no options (%s)" % " ".join(b.words)))
        claimed.add(k)
        before = k
        while before > 0 and blocks[before].follows_block and blocks[before - 1].kind == "file":
            before -= 1
            f = blocks[before]
            claimed.add(before)
            _file_name(page, f, ex.files, "file")
        after = k + 1
        while after < len(blocks) and blocks[after].follows_block and blocks[after].kind in ATTACHED[1:]:
            a = blocks[after]
            claimed.add(after)
            if a.kind == "input":
                _once(page, a, ex.input)
                ex.input = a.text
                _no_words(page, a)
            elif a.kind == "output":
                _once(page, a, ex.output)
                ex.output = a.text
                _output_options(page, a, ex)
            else:
                _file_name(page, a, ex.written, "written")
            after += 1
        if ex.output is None:
            page.problems.append((b.line, "the program has no ```output block after it"))
        page.examples.append(ex)
    for k, b in enumerate(blocks):
        if b.kind not in ATTACHED + ("zirko",) and "PROGRAM" in (l.split(";")[0].strip().upper()
                                                                for l in b.text.split("\n")):
            page.problems.append((b.line, "a whole program (it has its PROGRAM line) in a ```%s block, which no "
                                          "test runs: make it a ```zirko example" % (b.kind or "")))
        if b.kind in ATTACHED and k not in claimed:
            where = "before" if b.kind == "file" else "after"
            page.problems.append((b.line, "a ```%s block that belongs to no program (it stands right %s one, "
                                          "with only blank lines between)" % (b.kind, where)))


def _once(page, block, already):
    if already is not None:
        page.problems.append((block.line, "a second ```%s block for the same program" % block.kind))


def _no_words(page, block):
    if block.words:
        page.problems.append((block.line, "```%s takes no options (%s)" % (block.kind, " ".join(block.words))))


def _file_name(page, block, into, kind):
    if len(block.words) != 1:
        page.problems.append((block.line, "```%s needs one file name" % kind))
        return
    name = block.words[0]
    if os.path.isabs(name) or ".." in name.split("/"):
        page.problems.append((block.line, "```%s %s: the name must stay in the working directory" % (kind, name)))
        return
    if name in into:
        page.problems.append((block.line, "a second ```%s %s for the same program" % (kind, name)))
    into[name] = block.text


def _output_options(page, block, ex):
    for word in block.words:
        key, _, value = word.partition("=")
        if key == "exit" and re.fullmatch(r"[0-9]{1,3}", value) and int(value) < 256:
            ex.exit = int(value)
        elif key == "args" and value:
            ex.args += shlex.split(value)
        elif key == "driver" and value == "none":
            ex.driver = False
        else:
            page.problems.append((block.line, "```output does not know the option %r "
                                              "(exit=N, args=OPTIONS or driver=none)" % word))


def program_lines(program: str) -> list:
    """The program as the loader reads it for comparing: each line cut at ';', trailing
    blanks dropped."""
    return [line.split(";", 1)[0].rstrip() for line in program.split("\n")]


def pages(top: str, language: str) -> list:
    """The Markdown pages of one language, as paths relative to its folder, sorted."""
    base = os.path.join(top, language)
    found = []
    for folder, dirs, files in os.walk(base):
        dirs[:] = sorted(d for d in dirs if not d.startswith(("_", ".")))
        for name in files:
            if name.endswith(".md"):
                found.append(os.path.relpath(os.path.join(folder, name), base))
    return sorted(found)
