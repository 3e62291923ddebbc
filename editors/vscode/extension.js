// Starts zirko-lsp, when it is installed, for the ZIRKO files of the window: live errors,
// definitions, references, highlights, hover, outline, completion, rename, folding, semantic
// tokens (labels and macros as the loader knows them, over the grammar's guesses), and code
// actions that run or debug the file in a terminal. A small client of the protocol over the
// server's pipes, on VS Code's own API, so the extension needs no modules of its own; without
// the server the grammar and the problem matcher stay as they are.
"use strict";
const vscode = require("vscode");
const { spawn } = require("child_process");

let server = null;
let nextId = 0;
const pending = new Map();
let diagnostics = null;

function send(message) {
  const body = Buffer.from(JSON.stringify({ jsonrpc: "2.0", ...message }), "utf8");
  server.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
  server.stdin.write(body);
}
function notify(method, params) {
  if (server) send({ method, params });
}
// The result, or with `whole` the whole answer (an error too).
function request(method, params, whole = false) {
  if (!server) return Promise.resolve(whole ? { error: { message: "zirko-lsp is not running" } } : null);
  const id = ++nextId;
  return new Promise((resolve) => {
    pending.set(id, (answer) => resolve(whole ? answer : answer.result === undefined ? null : answer.result));
    send({ id, method, params });
  });
}

// zirko on the file in a terminal of the editor, in the file's folder as USES wants it.
function runInTerminal(uri, options) {
  const file = vscode.Uri.parse(uri).fsPath;
  const quote = (s) => "'" + s.replace(/'/g, "'\\''") + "'";
  const terminal = vscode.window.createTerminal({ name: "ZIRKO", cwd: require("path").dirname(file) });
  terminal.show();
  terminal.sendText(["zirko", ...options, quote(file)].join(" "));
}

const range = (r) => new vscode.Range(r.start.line, r.start.character, r.end.line, r.end.character);
const location = (l) => new vscode.Location(vscode.Uri.parse(l.uri), range(l.range));
const place = (document, position) => ({
  textDocument: { uri: document.uri.toString() },
  position: { line: position.line, character: position.character },
});

function received(message) {
  if (message.id !== undefined && pending.has(message.id)) {
    pending.get(message.id)(message);
    pending.delete(message.id);
  } else if (message.method === "textDocument/publishDiagnostics") {
    const uri = vscode.Uri.parse(message.params.uri);
    diagnostics.set(
      uri,
      message.params.diagnostics.map((d) => {
        const shown = new vscode.Diagnostic(
          range(d.range),
          d.message,
          d.severity === 1 ? vscode.DiagnosticSeverity.Error : vscode.DiagnosticSeverity.Warning
        );
        shown.source = "zirko";
        shown.relatedInformation = (d.relatedInformation || []).map(
          (r) => new vscode.DiagnosticRelatedInformation(location(r.location), r.message)
        );
        return shown;
      })
    );
  }
}

function readMessages(stream) {
  let buffer = Buffer.alloc(0);
  stream.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      const length = Number(/Content-Length: *(\d+)/i.exec(buffer.slice(0, end).toString())[1]);
      if (buffer.length < end + 4 + length) return;
      received(JSON.parse(buffer.slice(end + 4, end + 4 + length).toString("utf8")));
      buffer = buffer.slice(end + 4 + length);
    }
  });
}

function opened(document) {
  if (document.languageId !== "zirko") return;
  notify("textDocument/didOpen", {
    textDocument: { uri: document.uri.toString(), languageId: "zirko", version: document.version, text: document.getText() },
  });
}

async function activate(context) {
  const command = vscode.workspace.getConfiguration("zirko").get("server.path", "zirko-lsp");
  server = spawn(command, [], { stdio: ["pipe", "pipe", "inherit"] });
  server.on("error", () => (server = null)); // not installed: highlighting only
  server.on("exit", () => (server = null));
  if (!server.pid) await new Promise((resolve) => setTimeout(resolve, 0));
  if (!server) return;
  readMessages(server.stdout);
  diagnostics = vscode.languages.createDiagnosticCollection("zirko");
  const folder = vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders[0];
  // The answers come in VS Code's display language.
  await request("initialize", {
    processId: process.pid, rootUri: folder ? folder.uri.toString() : null, capabilities: {}, locale: vscode.env.language,
  });
  notify("initialized", {});

  const selector = { language: "zirko" };
  const L = vscode.languages;
  context.subscriptions.push(
    diagnostics,
    vscode.workspace.onDidOpenTextDocument(opened),
    vscode.workspace.onDidChangeTextDocument((e) => {
      if (e.document.languageId !== "zirko") return;
      notify("textDocument/didChange", {
        textDocument: { uri: e.document.uri.toString(), version: e.document.version },
        contentChanges: [{ text: e.document.getText() }],
      });
    }),
    vscode.workspace.onDidCloseTextDocument((d) => {
      if (d.languageId === "zirko") notify("textDocument/didClose", { textDocument: { uri: d.uri.toString() } });
    }),
    L.registerDefinitionProvider(selector, {
      provideDefinition: async (d, p) => {
        const l = await request("textDocument/definition", place(d, p));
        return l ? location(l) : null;
      },
    }),
    L.registerReferenceProvider(selector, {
      provideReferences: async (d, p, c) =>
        ((await request("textDocument/references", { ...place(d, p), context: c })) || []).map(location),
    }),
    L.registerDocumentHighlightProvider(selector, {
      provideDocumentHighlights: async (d, p) =>
        ((await request("textDocument/documentHighlight", place(d, p))) || []).map(
          (h) => new vscode.DocumentHighlight(range(h.range), h.kind - 1)
        ),
    }),
    L.registerHoverProvider(selector, {
      provideHover: async (d, p) => {
        const h = await request("textDocument/hover", place(d, p));
        return h ? new vscode.Hover(new vscode.MarkdownString(h.contents.value), range(h.range)) : null;
      },
    }),
    L.registerDocumentSymbolProvider(selector, {
      provideDocumentSymbols: async (d) =>
        ((await request("textDocument/documentSymbol", { textDocument: { uri: d.uri.toString() } })) || []).map(
          (s) => new vscode.DocumentSymbol(s.name, "", s.kind - 1, range(s.range), range(s.selectionRange))
        ),
    }),
    L.registerRenameProvider(selector, {
      provideRenameEdits: async (d, p, newName) => {
        const answer = await request("textDocument/rename", { ...place(d, p), newName }, true);
        if (answer.error) throw new Error(answer.error.message);
        const edit = new vscode.WorkspaceEdit();
        for (const [uri, edits] of Object.entries(answer.result.changes))
          for (const e of edits) edit.replace(vscode.Uri.parse(uri), range(e.range), e.newText);
        return edit;
      },
    }),
    L.registerFoldingRangeProvider(selector, {
      provideFoldingRanges: async (d) =>
        ((await request("textDocument/foldingRange", { textDocument: { uri: d.uri.toString() } })) || []).map(
          (f) => new vscode.FoldingRange(f.startLine, f.endLine)
        ),
    }),
    L.registerCodeActionsProvider(selector, {
      provideCodeActions: async (d, r) =>
        ((await request("textDocument/codeAction", {
          textDocument: { uri: d.uri.toString() },
          range: { start: r.start, end: r.end },
          context: { diagnostics: [] },
        })) || []).map((a) => {
          const action = new vscode.CodeAction(a.title);
          action.command = { title: a.title, command: a.command.command, arguments: a.command.arguments };
          return action;
        }),
    }),
    L.registerDocumentSemanticTokensProvider(
      selector,
      {
        provideDocumentSemanticTokens: async (d) => {
          const t = await request("textDocument/semanticTokens/full", { textDocument: { uri: d.uri.toString() } });
          return new vscode.SemanticTokens(Uint32Array.from(t ? t.data : []));
        },
      },
      new vscode.SemanticTokensLegend(["macro", "function"], ["declaration"])
    ),
    vscode.commands.registerCommand("zirko.run", (uri) => runInTerminal(uri, [])),
    vscode.commands.registerCommand("zirko.debug", (uri) => runInTerminal(uri, ["--debug"])),
    L.registerCompletionItemProvider(
      selector,
      {
        provideCompletionItems: async (d, p) =>
          ((await request("textDocument/completion", place(d, p))) || []).map((c) => {
            const item = new vscode.CompletionItem(c.label, c.kind - 1);
            item.detail = c.detail;
            if (c.insertText) item.insertText = new vscode.SnippetString(c.insertText);
            return item;
          }),
      },
      "<",
      "("
    )
  );
  vscode.workspace.textDocuments.forEach(opened);
}

async function deactivate() {
  if (!server) return;
  await request("shutdown", null);
  notify("exit", null);
}

module.exports = { activate, deactivate };
