// The VS Code extension against a stand-in for VS Code's API: with zirko-lsp it starts the
// server, shows its diagnostics and answers a definition; without it, it leaves the file to
// the grammar and registers nothing. Usage: node vscode_extension_test.js EXTENSION SERVER PROJECT
"use strict";
const Module = require("module");
const path = require("path");
const fs = require("fs");
const [extension, server, project] = process.argv.slice(2);

function fakeVscode(serverPath, documents) {
  const state = { diagnostics: new Map(), providers: {} };
  class Range {
    constructor(a, b, c, d) {
      Object.assign(this, { start: { line: a, character: b }, end: { line: c, character: d } });
    }
  }
  const register = (kind) => (selector, provider) => {
    state.providers[kind] = provider;
    return { dispose() {} };
  };
  const event = () => () => ({ dispose() {} });
  state.api = {
    Range,
    Location: class { constructor(uri, range) { Object.assign(this, { uri, range }); } },
    Uri: { parse: (s) => ({ toString: () => s }) },
    Diagnostic: class { constructor(range, message, severity) { Object.assign(this, { range, message, severity }); } },
    DiagnosticSeverity: { Error: 0, Warning: 1 },
    DiagnosticRelatedInformation: class { constructor(location, message) { Object.assign(this, { location, message }); } },
    DocumentHighlight: class {}, Hover: class {}, MarkdownString: class {}, DocumentSymbol: class {},
    CompletionItem: class {}, SnippetString: class {},
    workspace: {
      getConfiguration: () => ({ get: () => serverPath }),
      workspaceFolders: [{ uri: { toString: () => "file://" + project } }],
      textDocuments: documents,
      onDidOpenTextDocument: event(), onDidChangeTextDocument: event(), onDidCloseTextDocument: event(),
    },
    languages: {
      createDiagnosticCollection: () => ({ set: (uri, list) => state.diagnostics.set(uri.toString(), list), dispose() {} }),
      registerDefinitionProvider: register("definition"), registerReferenceProvider: register("references"),
      registerDocumentHighlightProvider: register("highlight"), registerHoverProvider: register("hover"),
      registerDocumentSymbolProvider: register("symbols"), registerCompletionItemProvider: register("completion"),
    },
  };
  return state;
}

function load(state) {
  const original = Module._load;
  Module._load = (request, ...rest) => (request === "vscode" ? state.api : original(request, ...rest));
  delete require.cache[require.resolve(extension)];
  return require(extension);
}

async function main() {
  const mainUri = "file://" + path.join(project, "main.zk");
  const doc = {
    uri: { toString: () => mainUri }, languageId: "zirko", version: 1,
    getText: () => fs.readFileSync(path.join(project, "main.zk"), "utf8"),
  };
  const failures = [];

  const absent = fakeVscode("/nonexistent/zirko-lsp", [doc]);
  await load(absent).activate({ subscriptions: [] });
  if (Object.keys(absent.providers).length) failures.push("without the server, providers were registered");

  const state = fakeVscode(server, [doc]);
  const ext = load(state);
  await ext.activate({ subscriptions: [] });
  for (const deadline = Date.now() + 20000; !state.diagnostics.has(mainUri) && Date.now() < deadline; )
    await new Promise((resolve) => setTimeout(resolve, 20));
  const shown = (state.diagnostics.get(mainUri) || []).map((d) => [d.range.start.line, d.severity, d.message]);
  if (JSON.stringify(shown) !== JSON.stringify([[8, 1, "no label answers <Missing>"]]))
    failures.push("diagnostics: " + JSON.stringify(shown));
  const found = await state.providers.definition.provideDefinition(doc, { line: 6, character: 10 });
  if (!found || found.uri.toString() !== "file://" + path.join(project, "lib.zk") || found.range.start.line !== 1)
    failures.push("definition: " + JSON.stringify(found));
  await ext.deactivate();

  failures.forEach((f) => console.error(f));
  process.exit(failures.length ? 1 : 0);
}
main();
