"""What the editor grammars must make of the examples and of fixture.zk, shared by the
TextMate and the Vim test.

KINDS names, for each kind of text, the TextMate scope that the innermost scope of each of
its characters must begin with, and the Vim syntax group of each of its bytes. CASES picks
places in the files: (file below the top of the tree, line, a text on that line (its first
occurrence), its kind). loader_view() says what the loader and the run loop make of any
line, for a check of every line of every file.
"""
import os

KINDS = {
    "comment": ("comment.line.semicolon", "zirkoComment"),
    "ignored": ("comment.line.ignored", "zirkoIgnored"),
    "define": ("keyword.other.define", "zirkoDefine"),
    "macro name": ("entity.name.constant.macro", "zirkoMacroName"),
    "macro value": ("string.quoted.single", "zirkoDefineValue"),
    "macro": ("variable.other.constant.macro", "zirkoMacro"),
    "uses": ("keyword.control.import", "zirkoUses"),
    "file": ("string.quoted.single.include", "zirkoFileName"),
    "program": ("keyword.control.program", "zirkoProgram"),
    "print": ("string.unquoted.print", "zirkoPrint"),
    "label": ("entity.name.function.label", "zirkoLabel"),
    "reference": ("entity.name.function.reference", "zirkoReference"),
    "transfer": ("keyword.control.transfer", "zirkoControl"),
    "return": ("keyword.control.return", "zirkoControl"),
    "statement": ("keyword.other.statement", "zirkoStatement"),
    "number": ("constant.numeric", "zirkoNumber"),
    "quoted": ("string.quoted.single", "zirkoString"),
    "operator": ("keyword.operator", "zirkoOperator"),
    "plain": (None, None),  # no highlight: TextMate meta scopes at most, Vim no linked group
}
HIGHLIGHTED_VIM_GROUPS = {group for _, group in KINDS.values() if group} | {"zirkoBracket"}

FIXTURE = "tests/editors/fixture.zk"
CASES = [
    ("examples/factorial.zk", 1, "; factorial.zk: a recursive procedure.", "comment"),
    ("examples/factorial.zk", 3, "#", "transfer"),
    ("examples/factorial.zk", 3, "Main", "reference"),
    ("examples/factorial.zk", 4, "Fact", "label"),
    ("examples/factorial.zk", 4, "; takes n, gives n!", "comment"),
    ("examples/factorial.zk", 5, "?", "statement"),
    ("examples/factorial.zk", 5, "500", "number"),
    ("examples/factorial.zk", 6, "G", "operator"),
    ("examples/factorial.zk", 7, "-!,", "operator"),
    ("examples/factorial.zk", 8, "*", "transfer"),
    ("examples/factorial.zk", 9, "P", "statement"),
    ("examples/factorial.zk", 10, "**", "return"),
    ("examples/factorial.zk", 15, "PROGRAM", "program"),
    ("examples/hello.zk", 3, "Привет! Hello from ZIRKO.", "print"),
    ("examples/hello.zk", 8, "Done", "reference"),
    ("examples/guess.zk", 4, "?", "operator"),
    ("examples/guess.zk", 24, "д", "quoted"),
    ("examples/screen.zk", 5, "Привет из ZIRKO!", "quoted"),
    ("examples/screen.zk", 9, "~", "statement"),
    ("examples/screen.zk", 9, "═", "comment"),
    ("examples/graphics.zk", 6, "~", "statement"),
    (FIXTURE, 2, "DEFINE", "define"),
    (FIXTURE, 2, "Size", "macro name"),
    (FIXTURE, 2, "25", "macro value"),
    (FIXTURE, 3, "define", "define"),
    (FIXTURE, 3, "Max", "macro name"),
    (FIXTURE, 3, "~HFF", "macro value"),
    (FIXTURE, 3, "rest", "plain"),
    (FIXTURE, 4, "Uses", "uses"),
    (FIXTURE, 4, "lib.zk", "file"),
    (FIXTURE, 5, "program", "program"),
    (FIXTURE, 6, "Draw", "label"),
    (FIXTURE, 7, "Size", "macro"),
    (FIXTURE, 7, "~HFF", "number"),
    (FIXTURE, 7, "~B101", "number"),
    (FIXTURE, 7, "a]b", "quoted"),  # a bracket inside a quoted run does not end the expression
    (FIXTURE, 7, "Max", "macro"),
    (FIXTURE, 8, "5", "number"),
    (FIXTURE, 8, "P,", "operator"),
    (FIXTURE, 8, "G", "operator"),
    (FIXTURE, 8, "Sx", "macro"),
    (FIXTURE, 8, "xG", "macro"),
    (FIXTURE, 9, "a", "print"),
    (FIXTURE, 9, "~(1)(65)", "ignored"),  # after the print text: never run
    (FIXTURE, 10, "2,3", "number operator number"),
    (FIXTURE, 10, "Draw", "reference"),
    (FIXTURE, 12, "XDEFINE A='1'", "plain"),  # the run loop skips a line that starts with X
    (FIXTURE, 13, "Поле", "macro name"),
    (FIXTURE, 14, "Поле", "macro"),
    (FIXTURE, 14, "G", "operator"),
]

FILES = sorted({case[0] for case in CASES})


def read_lines(top: str, name: str) -> list:
    with open(os.path.join(top, name), "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp866")
    return text.splitlines()


def expected_kinds(text: str, kind: str) -> list:
    """A kind for each character of text: one kind, or one a character ("number operator number")."""
    kinds = kind.split(" ") if " " in kind and kind not in KINDS else [kind]
    return kinds * len(text) if len(kinds) == 1 else kinds


def loader_view(line: str) -> list:
    """(start, end, kind) spans that the loader and the run loop decide for this line: the
    comment, and for a statement its first byte, for a print line its text, for a label
    line its name."""
    spans = []
    cut = line.find(";")
    if cut >= 0:
        spans.append((cut, len(line), "comment"))
        line = line[:cut]
    lead = len(line) - len(line.lstrip(" \t"))
    body = line.strip(" \t")
    if not body:
        return spans
    folded = body.upper()
    if folded.startswith("DEFINE"):
        spans.append((lead, lead + 6, "define"))
    elif folded.startswith("USES"):
        spans.append((lead, lead + 4, "uses"))
    elif folded == "PROGRAM":
        spans.append((lead, lead + 7, "program"))
    elif body.startswith("**"):
        spans.append((lead, lead + 2, "return"))
    elif body[0] in "*#":
        spans.append((lead, lead + 1, "transfer"))
    elif body[0] in "$PpMm?~":
        spans.append((lead, lead + 1, "statement"))
    elif body[0] == "[" and "]" in body:
        spans.append((lead + 1, lead + body.index("]"), "print"))
    elif body[0] == "{" and "}" in body:
        spans.append((lead + 1, lead + body.index("}"), "label"))
    return spans


def all_files(top: str) -> list:
    """The files the cases name, and every example."""
    examples = ["examples/" + f for f in sorted(os.listdir(os.path.join(top, "examples"))) if f.endswith(".zk")]
    return list(dict.fromkeys(FILES + examples))


def expectations(top: str):
    """What to check, as (file, line, start, text, a kind for each character, why), and the
    cases whose text is not on their line, as failures."""
    checks, failures = [], []
    for name, number, text, kind in CASES:
        line = read_lines(top, name)[number - 1]
        at = line.find(text)
        if at < 0:
            failures.append(f"{name}:{number}: no {text!r} on the line {line!r}")
        else:
            checks.append((name, number, at, text, expected_kinds(text, kind), "a case"))
    for name in all_files(top):
        for number, line in enumerate(read_lines(top, name), 1):
            for start, end, kind in loader_view(line):
                checks.append((name, number, start, line[start:end], [kind] * (end - start), "the loader's view"))
    return checks, failures


def failures_of(checks: list, look) -> list:
    """Runs the checks: look(file, line, character index, kind) gives None where the
    character is of the kind, else what it is. One failure a check at most."""
    failures = []
    for name, number, start, text, kinds, why in checks:
        for i, kind in enumerate(kinds):
            got = look(name, number, start + i, kind)
            if got is not None:
                failures.append(f"{name}:{number}:{start + i + 1}: {text!r} ({why}): {text[i]!r} should be {kind}, "
                                f"is {got}")
                break
    return failures
