#!/usr/bin/env python3
"""zirko-lsp over pipes on the fixture project (project/): each answer compared whole."""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "project")
MAIN = "file://" + ROOT + "/main.zk"
LIB = "file://" + ROOT + "/lib.zk"
failures = []


def span(uri, line, start, end):
    return {"uri": uri, "range": rng(line, start, end)}


def rng(line, start, end):
    return {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}:\n  expected {expected!r}\n  got      {got!r}")


def at(line, character, uri=MAIN, **more):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}, **more}


def edit(line, start, end, text):
    return {"range": rng(line, start, end), "newText": text}


def hover(line, start, end, value):
    return {"contents": {"kind": "markdown", "value": value}, "range": rng(line, start, end)}


WAIT = "service 15 `Wait` `~(15)(A)`: waits A hundredths of a second"
# (method, params, the whole result)
REQUESTS = [
    ("textDocument/definition", at(6, 10), span(LIB, 1, 2, 6)),  # <Show> in the used file
    ("textDocument/definition", at(7, 3), span(MAIN, 9, 1, 7)),
    ("textDocument/definition", at(3, 7), span(LIB, 0, 0, 0)),  # the USES line
    ("textDocument/definition", at(5, 3), span(MAIN, 2, 7, 11)),  # PORT to its DEFINE
    ("textDocument/definition", at(8, 3), None),  # <Missing>
    ("textDocument/references", at(9, 2, context={"includeDeclaration": True}),
     [span(MAIN, 9, 1, 7), span(MAIN, 7, 2, 8)]),
    ("textDocument/references", at(1, 8, context={"includeDeclaration": False}),
     [span(MAIN, 5, 8, 13), span(MAIN, 6, 2, 7)]),
    ("textDocument/documentHighlight", at(6, 3),
     [{"kind": 3, "range": rng(1, 7, 12)}, {"kind": 2, "range": rng(5, 8, 13)}, {"kind": 2, "range": rng(6, 2, 7)}]),
    ("textDocument/hover", at(5, 3), hover(5, 2, 6, "macro `PORT` = `'2'`\n\nthis line reads `$(2)(3)`")),
    ("textDocument/hover", at(10, 3), hover(10, 2, 4, WAIT)),
    ("textDocument/hover", at(11, 7), hover(11, 5, 9, "literal 255 (00FFh)")),
    ("textDocument/hover", at(11, 10), hover(11, 10, 12, "literal 17 (0011h)")),
    ("textDocument/hover", at(11, 12), hover(11, 12, 13, "operator `@`, square root, 0: the integer nearest to the root of T")),
    ("textDocument/hover", at(11, 2), hover(11, 2, 3, "literal 2 (0002h)\n\ncell 2 is the console's number port: a write "
                                                     "shows a signed number and a line end, a read takes a typed number")),
    ("textDocument/hover", at(11, 0), hover(11, 0, 1, "store `$(address)(values)`: the values into the cells from the "
                                                     "address on\n\nstored as `$(2)(~HFF,17@)`")),
    ("textDocument/hover", at(6, 10), hover(6, 9, 13, "label `{Show}`, lib.zk:2")),
    ("textDocument/hover", at(0, 5), None),  # a comment
    ("textDocument/documentSymbol", {"textDocument": {"uri": MAIN}}, [
        {"name": "Finish", "kind": 12, "range": {"start": {"line": 9, "character": 0}, "end": {"line": 11, "character": 14}},
         "selectionRange": rng(9, 1, 7)},
        {"name": "COUNT", "kind": 14, "range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 16}},
         "selectionRange": rng(1, 7, 12)},
        {"name": "PORT", "kind": 14, "range": {"start": {"line": 2, "character": 0}, "end": {"line": 2, "character": 15}},
         "selectionRange": rng(2, 7, 11)}]),
    ("textDocument/completion", at(6, 9), [{"label": "Finish", "kind": 3, "detail": "label"},
                                           {"label": "Show", "kind": 3, "detail": "label"}]),
    ("textDocument/completion", at(5, 2), [{"label": "COUNT", "kind": 21, "detail": "'3'"},
                                           {"label": "PORT", "kind": 21, "detail": "'2'"}]),
    ("textDocument/rename", at(6, 10, newName="Display"), {"changes": {
        LIB: [edit(1, 2, 6, "Display")], MAIN: [edit(6, 9, 13, "Display")]}}),
    ("textDocument/rename", at(1, 8, newName="TIMES"), {"changes": {
        MAIN: [edit(1, 7, 12, "TIMES"), edit(5, 8, 13, "TIMES"), edit(6, 2, 7, "TIMES")]}}),
    ("textDocument/foldingRange", {"textDocument": {"uri": MAIN}}, [{"startLine": 9, "endLine": 11}]),
    # Macros (0) and labels (1), declarations marked: COUNT and PORT defined, PORT and COUNT
    # used, COUNT and <Show>, <Finish> (not <Missing>), {Finish}.
    ("textDocument/semanticTokens/full", {"textDocument": {"uri": MAIN}}, {"data": [
        1, 7, 5, 0, 1,  1, 7, 4, 0, 1,  3, 2, 4, 0, 0,  0, 6, 5, 0, 0,  1, 2, 5, 0, 0,  0, 7, 4, 1, 0,
        1, 2, 6, 1, 0,  2, 1, 6, 1, 1]}),
]
# Renames that would change what other lines mean: (place, new name, why)
REFUSED_RENAMES = [
    (at(6, 10), "finish", "{finish} stands already at main.zk:10"),
    (at(6, 10), "Missing", "<Missing> at main.zk:9 would go to this label"),
    (at(1, 8), "PORTS", "'PORTS' would meet the macro PORT of line 3"),
    (at(1, 8), "G", "line 5 holds 'G' already: the macro would replace it there"),  # PROGRAM
    (at(11, 3), "x", "no label or macro here"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    c = Client(args.server)
    init = c.request("initialize", {"processId": None, "rootUri": "file://" + ROOT, "capabilities": {}})
    check("initialize", sorted(init["result"]["capabilities"]), [
        "codeActionProvider", "completionProvider", "definitionProvider", "documentHighlightProvider",
        "documentSymbolProvider", "foldingRangeProvider", "hoverProvider", "referencesProvider", "renameProvider",
        "semanticTokensProvider", "textDocumentSync"])
    c.notify("initialized", {})
    text = open(os.path.join(ROOT, "main.zk"), encoding="utf-8").read()
    c.notify("textDocument/didOpen", {"textDocument": {"uri": MAIN, "languageId": "zirko", "version": 1, "text": text}})
    c.settle()
    check("diagnostics on open", c.diagnostics, {
        MAIN: [{"range": rng(8, 1, 10), "severity": 2, "source": "zirko", "message": "no label answers <Missing>"}],
        LIB: []})

    for method, params, expected in REQUESTS:
        check(f"{method} at {params.get('position')}", c.request(method, params).get("result"), expected)

    for params, name, why in REFUSED_RENAMES:
        check(f"rename to {name}", c.request("textDocument/rename", {**params, "newName": name}).get("error"),
              {"code": -32803, "message": why})
    actions = c.request("textDocument/codeAction", {"textDocument": {"uri": MAIN}, "range": rng(5, 0, 0),
                                                     "context": {"diagnostics": []}})["result"]
    check("code actions", [(a["title"], a["command"]["command"], a["command"]["arguments"]) for a in actions],
          [("Run with zirko", "zirko.run", [MAIN]), ("Debug with zirko", "zirko.debug", [MAIN])])

    services = c.request("textDocument/completion", at(10, 2))["result"]
    check("service completion", services[14], {"label": "15", "kind": 15, "detail": WAIT,
                                               "insertText": "15)(${1:A})", "insertTextFormat": 2})

    # Unsaved text: a line that fits no statement fails the load, and the warning goes.
    changed = text + "this is no statement\n"
    c.notify("textDocument/didChange", {"textDocument": {"uri": MAIN, "version": 2}, "contentChanges": [{"text": changed}]})
    c.settle()
    check("diagnostics after a change", c.diagnostics[MAIN], [{
        "range": rng(12, 0, 20), "severity": 1, "source": "zirko", "message": "the line fits no statement shape",
        "relatedInformation": [{"location": span(MAIN, 12, 0, 20),
                                "message": "Ошибка в строке: this is no statement"}]}])
    # An open file that the program uses is read as the editor holds it.
    c.notify("textDocument/didChange", {"textDocument": {"uri": MAIN, "version": 3}, "contentChanges": [{"text": text}]})
    lib = open(os.path.join(ROOT, "lib.zk"), encoding="utf-8").read().replace("Show", "Shown")
    c.notify("textDocument/didOpen", {"textDocument": {"uri": LIB, "languageId": "zirko", "version": 1, "text": lib}})
    c.settle()
    check("diagnostics of the used file's unsaved text", [d["message"] for d in c.diagnostics[MAIN]],
          ["no label answers <Show>", "no label answers <Missing>"])
    c.notify("textDocument/didClose", {"textDocument": {"uri": LIB}})
    c.settle()
    check("diagnostics once the used file is closed", [d["message"] for d in c.diagnostics[MAIN]],
          ["no label answers <Missing>"])

    # Protocol errors are answered, and the server goes on.
    check("unknown method", c.request("textDocument/nothing", {})["error"]["code"], -32601)
    check("missing parameters", c.request("textDocument/hover", {})["error"]["code"], -32602)
    c.send_raw(b"{not json")
    check("malformed message", c.answer(None)["error"]["code"], -32700)
    check("shutdown", c.request("shutdown", {}), {"jsonrpc": "2.0", "id": c.next_id, "result": None})
    check("a request after shutdown", c.request("textDocument/hover", at(5, 3))["error"]["code"], -32600)
    c.notify("exit", {})
    check("exit code", c.proc.wait(timeout=30), 0)

    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
