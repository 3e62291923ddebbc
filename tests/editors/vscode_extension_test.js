// The VS Code extension against a stand-in for VS Code's API: with zirko-lsp it starts the
// server, shows its diagnostics, answers a definition and a rename, and debugs the file in a
// terminal, in VS Code's language; without it, it leaves the file to the grammar and registers
// nothing. Every text package.json names has its translations.
// Usage: node vscode_extension_test.js EXTENSION SERVER PROJECT
"use strict";
const Module = require("module");
const path = require("path");
const fs = require("fs");
const [extension, server, project] = process.argv.slice(2);

function fakeVscode(serverPath, documents, language = "en") {
  const state = { diagnostics: new Map(), providers: {}, commands: {}, sent: [] };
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
    Uri: { parse: (s) => ({ toString: () => s, fsPath: s.replace("file://", "") }) },
    Diagnostic: class { constructor(range, message, severity) { Object.assign(this, { range, message, severity }); } },
    DiagnosticSeverity: { Error: 0, Warning: 1 },
    DiagnosticRelatedInformation: class { constructor(location, message) { Object.assign(this, { location, message }); } },
    DocumentHighlight: class {}, Hover: class {}, MarkdownString: class {}, DocumentSymbol: class {},
    CompletionItem: class {}, SnippetString: class {}, FoldingRange: class {}, CodeAction: class {},
    SemanticTokensLegend: class {}, SemanticTokens: class { constructor(data) { this.data = Array.from(data); } },
    WorkspaceEdit: class {
      constructor() { this.edits = []; }
      replace(uri, range, text) { this.edits.push([uri.toString(), range.start.line, range.start.character, text]); }
    },
    env: { language },
    commands: { registerCommand: (name, run) => { state.commands[name] = run; return { dispose() {} }; } },
    window: {
      createTerminal: (options) => ({ show() {}, sendText: (text) => state.sent.push([options.cwd, text]) }),
    },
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
      registerRenameProvider: register("rename"), registerFoldingRangeProvider: register("folding"),
      registerCodeActionsProvider: register("actions"), registerDocumentSemanticTokensProvider: register("tokens"),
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
  const renamed = await state.providers.rename.provideRenameEdits(doc, { line: 6, character: 10 }, "Display");
  const libUri = "file://" + path.join(project, "lib.zk");
  if (JSON.stringify(renamed.edits) !== JSON.stringify([[libUri, 1, 2, "Display"], [mainUri, 6, 9, "Display"]]))
    failures.push("rename: " + JSON.stringify(renamed.edits));
  const refused = await state.providers.rename.provideRenameEdits(doc, { line: 6, character: 10 }, "Missing").then(
    () => "accepted", (e) => e.message);
  if (refused !== "<Missing> at main.zk:9 would go to this label") failures.push("refused rename: " + refused);
  const actions = await state.providers.actions.provideCodeActions(doc, new state.api.Range(5, 0, 5, 0));
  state.commands[actions[1].command.command](...actions[1].command.arguments);
  if (JSON.stringify(state.sent) !== JSON.stringify([[project, "zirko --debug '" + path.join(project, "main.zk") + "'"]]))
    failures.push("debug action: " + JSON.stringify(state.sent));
  await ext.deactivate();

  // Under VS Code's Russian the server answers in Russian.
  const russian = fakeVscode(server, [doc], "ru");
  const ruExt = load(russian);
  await ruExt.activate({ subscriptions: [] });
  const why = await russian.providers.rename.provideRenameEdits(doc, { line: 6, character: 10 }, "Missing").then(
    () => "accepted", (e) => e.message);
  if (why !== "<Missing> в main.zk:9 вела бы к этой метке") failures.push("refused rename in Russian: " + why);
  await ruExt.deactivate();

  // Every %key% of package.json has its English and its Russian text.
  const dir = path.dirname(extension);
  const keys = [...fs.readFileSync(path.join(dir, "package.json.in"), "utf8").matchAll(/"%([^%"]+)%"/g)].map((m) => m[1]);
  for (const nls of ["package.nls.json", "package.nls.ru.json"]) {
    const texts = JSON.parse(fs.readFileSync(path.join(dir, nls), "utf8"));
    const missing = keys.filter((k) => !texts[k]);
    if (missing.length) failures.push(nls + " lacks " + missing.join(", "));
  }

  failures.forEach((f) => console.error(f));
  process.exit(failures.length ? 1 : 0);
}
main();
