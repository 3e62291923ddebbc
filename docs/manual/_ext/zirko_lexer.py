"""A Pygments lexer for ZIRKO programs that follows editors/textmate/zirko.tmLanguage.json
rule for rule (tests/docs/lexer_test.py holds the two to the same kinds of text)."""
from pygments.lexer import RegexLexer, bygroups, default
from pygments.token import (Comment, Keyword, Name, Number, Operator, Punctuation, String, Text,
                            Whitespace)

LETTER = "A-Za-z_А-яЁё"


class ZirkoLexer(RegexLexer):
    name = "ZIRKO"
    aliases = ["zirko"]
    filenames = ["*.zk"]

    tokens = {
        "root": [
            # A semicolon ends the line for the loader wherever it stands.
            (r";.*", Comment.Single),
            (r"\n", Whitespace),
            (r"^([ \t]*)([Dd][Ee][Ff][Ii][Nn][Ee][^ ;\n]*)(?:( +)([^ =;\n]*)([^';\n]*)(?:(')([^';\n]*)('))?)?",
             bygroups(Whitespace, Comment.Preproc, Whitespace, Name.Entity, Text, String.Single, String.Single,
                      String.Single)),
            (r"^([ \t]*)([Uu][Ss][Ee][Ss][^ ;\n]*)(?:( [ ']*)([^';\n]*)('))?",
             bygroups(Whitespace, Keyword.Namespace, Text, String.Other, Text)),
            (r"^([ \t]*)([Pp][Rr][Oo][Gg][Rr][Aa][Mm])([ \t]*)(?=;|\n|$)",
             bygroups(Whitespace, Keyword.Declaration, Whitespace)),
            # A print line's text up to the first ']'; the rest of the line is never run.
            (r"^([ \t]*)(\[)([^\];\n]*)(\])?([^;\n]*)",
             bygroups(Whitespace, String.Double, String.Double, String.Double, Comment.Special)),
            (r"^([ \t]*)(=?\{)([^};\n]*)(\}=?)", bygroups(Whitespace, Punctuation, Name.Label, Punctuation)),
            (r"^([ \t]*)(\*\*)", bygroups(Whitespace, Keyword.Reserved), "statement"),
            (r"^([ \t]*)([*#])", bygroups(Whitespace, Keyword), "statement"),
            (r"^([ \t]*)([$PpMm?~])", bygroups(Whitespace, Name.Builtin), "statement"),
            (r"[^;\n]+", Text),
        ],
        "statement": [
            (r"(?=\n)", Text, "#pop"),
            (r";.*", Comment.Single),
            (r"(<)([^>;\n]*)(>)", bygroups(Punctuation, Name.Function, Punctuation)),
            (r"[(\[]", Punctuation, "expression"),
            (r"[^;\n(\[<]+|<", Text),
        ],
        "expression": [
            (r"[)\]]", Punctuation, "#pop"),
            (r"(?=[;\n])", Text, "#pop"),
            (r"'[^';\n]*'?", String.Single),
            (r"~[Hh][0-9A-F]*", Number.Hex),
            (r"~[^;)\]\n]?[0-9A-F]*", Number.Bin),
            (r"[0-9]+", Number.Integer),
            (r"[,^+\-*/%&.\\#:|!@?$\"]", Operator),
            (r"(?<![%s])[SPpGg](?![%s])" % (LETTER, LETTER), Operator.Word),
            (r"[%s][%s0-9]*" % (LETTER, LETTER), Name.Constant),
            (r"[^;\n)\]]", Text),
            default("#pop"),
        ],
    }
