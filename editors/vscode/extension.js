// Starts zirko-lsp, when it is installed, for the ZIRKO files of the window: live errors,
// definitions, references, highlights, hover, outline and completion. A small client of the
// protocol over the server's pipes, on VS Code's own API, so the extension needs no modules
// of its own; without the server the grammar and the problem matcher stay as they are.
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
function request(method, params) {
  if (!server) return Promise.resolve(null);
  const id = ++nextId;
  return new Promise((resolve) => {
    pending.set(id, resolve);
    send({ id, method, params });
  });
}

const range = (r) => new vscode.Range(r.start.line, r.start.character, r.end.line, r.end.character);
const location = (l) => new vscode.Location(vscode.Uri.parse(l.uri), range(l.range));
const place = (document, position) => ({
  textDocument: { uri: document.uri.toString() },
  position: { line: position.line, character: position.character },
});

function received(message) {
  if (message.id !== undefined && pending.has(message.id)) {
    pending.get(message.id)(message.result === undefined ? null : message.result);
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
  await request("initialize", { processId: process.pid, rootUri: folder ? folder.uri.toString() : null, capabilities: {} });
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
