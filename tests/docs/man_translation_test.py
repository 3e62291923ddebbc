#!/usr/bin/env python3
"""The translated man pages keep up with docs/zirko.1 and docs/zirko-lsp.1: po4a, run on a copy
of the tree as a translator runs it (po/man/po4a.cfg), leaves no paragraph of a PO file
untranslated or fuzzy.
The version on the .TH line is left out: the translated page takes it from docs/zirko.1 as
it stands.
"""
import argparse
import ast
import os
import re
import shutil
import subprocess
import sys
import tempfile


def entries(po):
    """(msgid, msgstr, flags) of each entry of a PO file, the header and obsolete ones aside."""
    with open(po, encoding="utf-8") as f:
        blocks = f.read().split("\n\n")
    for block in blocks:
        flags, fields, key = set(), {}, None
        for line in block.splitlines():
            if line.startswith("#,"):
                flags.update(x.strip() for x in line[2:].split(","))
            elif line.startswith(("msgid ", "msgstr ")):
                key, _, rest = line.partition(" ")
                fields[key] = ast.literal_eval(rest)
            elif line.startswith('"') and key:
                fields[key] += ast.literal_eval(line)
        if fields.get("msgid"):
            yield fields["msgid"], fields.get("msgstr", ""), flags


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--top", required=True)
    a = ap.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copytree(os.path.join(a.top, "po", "man"), os.path.join(tmp, "po", "man"))
        os.makedirs(os.path.join(tmp, "docs"))
        for page in ("zirko.1", "zirko-lsp.1"):
            shutil.copy(os.path.join(a.top, "docs", page), os.path.join(tmp, "docs"))
        r = subprocess.run(["po4a", "--no-translations", "po/man/po4a.cfg"], cwd=tmp,
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            failures.append(f"po4a: exit {r.returncode}\n{r.stderr}")
        for name in sorted(os.listdir(os.path.join(tmp, "po", "man"))):
            if not name.endswith(".po"):
                continue
            for msgid, msgstr, flags in entries(os.path.join(tmp, "po", "man", name)):
                if re.fullmatch(r"zirko \d+(\.\d+)*", msgid):
                    continue
                if "fuzzy" in flags or not msgstr:
                    state = "changed" if "fuzzy" in flags else "untranslated"
                    failures.append(f"po/man/{name}: {state} paragraph of the pages "
                                    f"(run po4a --no-translations po/man/po4a.cfg): {msgid[:70]!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
