/*
 * Speaks the Language Server Protocol: framed JSON messages come in, and replies and diagnostics
 * go out. LspMain reads one body at a time and hands it to LspSession::Receive, which parses it
 * and passes it to Server::Handle. Requests go on to Answer, whose result or exception becomes the
 * reply; opening, changing or closing a document updates the workspace, analyses it and publishes
 * its problems. Everything sent passes through one writer shared by the whole process, which the
 * session's constructor sets, so a session must exist before anything is sent.
 */
#include "lsp/server.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "lsp/workspace.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "process_reset.h"
#include "session.h"

using nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kRequestFailed = -32803;
// 64 MiB, which bounds the buffer ReadMessage allocates on the word of a header.
constexpr long kMessageMax = 64L << 20;

// A request the server understood but refuses, with why.
struct Refused {
  // Not a std::exception, so Handle needs a catch of its own for it; the text reaches the user as
  // the error's message.
  std::string why;
};

const char* const kHelp =
    N_("Usage: zirko-lsp [--help] [--version]\n"
       "A language server for ZIRKO programs: an editor starts it and speaks the Language Server\n"
       "Protocol to it on standard input and output. It loads the open files, unsaved text\n"
       "included, as zirko --check does, following USES from the workspace folder.\n");

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PathOf(const std::string& uri) {
  std::string s = uri.compare(0, 7, "file://") == 0 ? uri.substr(7) : uri;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() && (hi = HexDigit(s[i + 1])) >= 0 && (lo = HexDigit(s[i + 2])) >= 0) {
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string UriOf(const std::string& path) {
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

json RangeOf(const Span& s) {
  return {{"start", {{"line", s.line - 1}, {"character", s.col}}},
          {"end", {{"line", s.line - 1}, {"character", s.col + s.len}}}};
}
json LocationOf(const Span& s) { return {{"uri", UriOf(s.path)}, {"range", RangeOf(s)}}; }

// Throws a json::exception when a field is missing or of the wrong type, which Handle answers as
// invalid parameters.
Span PlaceOf(const json& params) {
  Span at;
  at.path = PathOf(params.at("textDocument").at("uri").get<std::string>());
  at.line = params.at("position").at("line").get<int>() + 1;
  at.col = params.at("position").at("character").get<int>();
  return at;
}

// Null until an LspSession is constructed; a later session replaces the writer for earlier ones
// too.
void (*output)(const std::string& framed) = nullptr;

// Bytes that are not valid UTF-8 are replaced instead of making dump throw, so an odd name in a
// message cannot stop a reply. The length counts bytes, not characters, as the header demands.
void Send(const json& message) {
  std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
  output("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// The flush matters: output to a pipe is buffered, and the client would wait for a reply still
// held here.
void WriteOut(const std::string& framed) {
  std::fwrite(framed.data(), 1, framed.size(), stdout);
  std::fflush(stdout);
}

void Reply(const json& id, const json& result) { Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }
void ReplyError(const json& id, int code, const std::string& message) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// One message's body from standard input, or false at its end.
bool ReadMessage(std::string& body) {
  std::string header;
  // -1 means that no usable length has been seen for this message.
  long length = -1;
  while (std::getline(std::cin, header)) {
    if (!header.empty() && header.back() == '\r') header.pop_back();
    if (header.empty()) {
      if (length < 0) continue;
      // The body has no end mark, so exactly `length` bytes are read; input that ends earlier
      // gives false.
      body.assign(size_t(length), '\0');
      return bool(std::cin.read(body.data(), length));
    }
    // Other headers are passed over. strtol skips the blank after the colon, so "Content-Length:
    // 42" gives 42.
    if (header.compare(0, 15, "Content-Length:") == 0) length = std::strtol(header.c_str() + 15, nullptr, 10);
    if (length > kMessageMax) length = -1;  // no message of an editor's is that long
  }
  return false;
}

class Server {
 public:
  // False once the client has said exit; `code` is then the exit code.
  bool Handle(const json& message, int& code);

 private:
  // Returns the result for the reply, null where there is nothing to give, and reports failure by
  // throwing: Handle chooses the error code from the exception's type.
  json Answer(const std::string& method, const json& params);
  void Publish();

  Workspace workspace_;
  // The paths that had an entry in the last Publish, kept to clear those that drop out.
  std::set<std::string> published_;
  // Set by the shutdown request: later requests are refused, and exit then ends with code 0.
  bool shutDown_ = false;
};

// The client keeps the last list it got for a file until another replaces it. A path sent last
// time but absent now therefore gets an empty list, or its old problems would stay on the screen.
void Server::Publish() {
  std::set<std::string> now;
  for (auto& [path, problems] : workspace_.Problems()) {
    json list = json::array();
    for (const Problem& p : problems) {
      // Severity 1 is an error, 2 a warning.
      json d = {{"range", RangeOf(p.at)}, {"severity", p.warning ? 2 : 1}, {"source", "zirko"}, {"message", p.what}};
      if (!p.original.empty())
        d["relatedInformation"] = json::array({{{"location", LocationOf(p.at)}, {"message", p.original}}});
      list.push_back(d);
    }
    Send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", UriOf(path)}, {"diagnostics", list}}}});
    now.insert(path);
  }
  for (const std::string& path : published_)
    if (!now.count(path))
      Send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", UriOf(path)}, {"diagnostics", json::array()}}}});
  published_ = now;
}

json Server::Answer(const std::string& method, const json& params) {
  if (method == "initialize") {
    std::string root;
    if (params.contains("rootUri") && params["rootUri"].is_string())
      root = PathOf(params["rootUri"].get<std::string>());
    else if (params.contains("rootPath") && params["rootPath"].is_string())
      root = params["rootPath"].get<std::string>();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The slashes at the end are cut, but a lone "/" stays. Without a rootUri or rootPath string
    // the root is empty.
    workspace_.SetRoot(root);
    // The editor's language (LSP 3.16) comes before the one the server was started in.
    if (params.contains("locale") && params["locale"].is_string()) SetMessageLanguage(params["locale"]);
    // Each provider named here needs its branch below. Change 1 asks for the whole text at every
    // change, which Handle relies on. The order of tokenTypes gives the numbers sent for a token's
    // kind: 0 is macro, 1 is function.
    return {{"capabilities",
             {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"documentHighlightProvider", true},
              {"hoverProvider", true},
              {"documentSymbolProvider", true},
              {"completionProvider", {{"triggerCharacters", {"<", "("}}}},
              {"renameProvider", true},
              {"foldingRangeProvider", true},
              {"codeActionProvider", true},
              {"semanticTokensProvider",
               {{"legend", {{"tokenTypes", {"macro", "function"}}, {"tokenModifiers", {"declaration"}}}},
                {"full", true}}}}},
            {"serverInfo", {{"name", "zirko-lsp"}, {"version", ZIRKO_VERSION}}}};
  }
  if (method == "shutdown") {
    shutDown_ = true;
    return nullptr;
  }
  if (method == "textDocument/definition") {
    Span found;
    if (!workspace_.Definition(PlaceOf(params), found)) return nullptr;
    return LocationOf(found);
  }
  if (method == "textDocument/references") {
    bool declaration = params.contains("context") && params["context"].value("includeDeclaration", false);
    json list = json::array();
    for (const Span& s : workspace_.References(PlaceOf(params), declaration)) list.push_back(LocationOf(s));
    return list;
  }
  if (method == "textDocument/documentHighlight") {
    Span at = PlaceOf(params);
    json list = json::array();
    bool first = true;
    // Only the very first span of the list can get kind 3 (write), the rest get 2 (read). The flag
    // is cleared by spans in other files too, so if the first one lies elsewhere, this file has
    // none of kind 3.
    for (const Span& s : workspace_.References(at, true)) {
      if (s.path == at.path) list.push_back({{"range", RangeOf(s)}, {"kind", first ? 3 : 2}});
      first = false;
    }
    return list;
  }
  if (method == "textDocument/hover") {
    Span range;
    std::string text = workspace_.Hover(PlaceOf(params), range);
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", RangeOf(range)}};
  }
  if (method == "textDocument/documentSymbol") {
    json list = json::array();
    std::string path = PathOf(params.at("textDocument").at("uri").get<std::string>());
    for (const OutlineEntry& e : workspace_.Outline(path)) {
      // Runs from the start of the entry's line to the end of its last line, since the protocol
      // wants the selection range to lie inside it.
      json range = {{"start", {{"line", e.at.line - 1}, {"character", 0}}},
                    {"end", {{"line", e.lastLine - 1}, {"character", e.lastLen}}}};
      // Names are held in code page 866 and JSON needs UTF-8. Kind 14 is a constant, 12 a
      // function.
      list.push_back({{"name", Cp866ToUtf8(e.name)},
                      {"kind", e.macro ? 14 : 12},
                      {"range", range},
                      {"selectionRange", RangeOf(e.at)}});
    }
    return list;
  }
  if (method == "textDocument/completion") {
    json list = json::array();
    for (const Completion& c : workspace_.Complete(PlaceOf(params))) {
      json item = {{"label", c.label}, {"kind", c.kind}, {"detail", c.detail}};
      if (!c.snippet.empty()) {
        item["insertText"] = c.snippet;
        // Format 2 makes the client read `${1:A}` as a place to fill in; as plain text it would be
        // inserted literally. An item without a snippet inserts its label.
        item["insertTextFormat"] = 2;
      }
      list.push_back(item);
    }
    return list;
  }
  if (method == "textDocument/rename") {
    std::vector<Span> edits;
    std::string why;
    if (!workspace_.Rename(PlaceOf(params), params.at("newName").get<std::string>(), edits, why)) throw Refused{why};
    // Edits are grouped by file: the first one for a URI creates its entry as null, which
    // push_back turns into an array.
    json changes = json::object();
    for (const Span& s : edits)
      changes[UriOf(s.path)].push_back({{"range", RangeOf(s)}, {"newText", params["newName"]}});
    return {{"changes", changes}};
  }
  if (method == "textDocument/foldingRange") {
    json list = json::array();
    // Macros and entries that stay on one line have nothing to fold.
    for (const OutlineEntry& e : workspace_.Outline(PathOf(params.at("textDocument").at("uri").get<std::string>())))
      if (!e.macro && e.lastLine > e.at.line)
        list.push_back({{"startLine", e.at.line - 1}, {"endLine", e.lastLine - 1}});
    return list;
  }
  if (method == "textDocument/semanticTokens/full") {
    // Relative to the token before: line, column (on the same line), length, type, modifiers.
    json data = json::array();
    // Tokens at 3:5, 3:12 and 5:2 (line and column from 0) are sent with the offsets 3,5 then 0,7
    // then 2,2: the column is relative only on the same line. They must come in the order of the
    // text, or an offset would be negative.
    int line = 0, col = 0;
    for (const Workspace::Token& t :
         workspace_.Tokens(PathOf(params.at("textDocument").at("uri").get<std::string>()))) {
      int l = t.at.line - 1;
      data.insert(data.end(),
                  {l - line, l == line ? t.at.col - col : t.at.col, t.at.len, t.kind, t.declaration ? 1 : 0});
      line = l;
      col = t.at.col;
    }
    return {{"data", data}};
  }
  if (method == "textDocument/codeAction") {
    // Run and debug the file, in the editor's terminal: commands the client carries out.
    json uri = params.at("textDocument").at("uri");
    return json::array(
        {{{"title", _("Run with zirko")},
          {"command", {{"title", _("Run with zirko")}, {"command", "zirko.run"}, {"arguments", {uri}}}}},
         {{"title", _("Debug with zirko")},
          {"command", {{"title", _("Debug with zirko")}, {"command", "zirko.debug"}, {"arguments", {uri}}}}}});
  }
  // The type is what makes Handle answer "method not found".
  throw std::out_of_range(Format(_("no method %s"), method.c_str()));
}

bool Server::Handle(const json& message, int& code) {
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    if (message.is_object() && message.contains("id")) ReplyError(message["id"], kInvalidRequest, _("not a request"));
    return true;
  }
  const std::string method = message["method"];
  // Absent parameters become an empty object, so a method that needs some fails on the missing key
  // and is answered as such.
  const json params = message.value("params", json::object());
  if (!message.contains("id")) {  // a notification: no answer, also when it is wrong
    try {
      if (method == "exit") {
        code = shutDown_ ? 0 : 1;
        return false;
      }
      if (method == "textDocument/didOpen" || method == "textDocument/didChange") {
        const json& doc = params.at("textDocument");
        std::string path = PathOf(doc.at("uri").get<std::string>());
        // Each change carries the whole text, so the last in the list replaces those before it.
        std::string text = method == "textDocument/didOpen"
                               ? doc.at("text").get<std::string>()
                               : params.at("contentChanges").back().at("text").get<std::string>();
        workspace_.Open(path, text);
      } else if (method == "textDocument/didClose") {
        workspace_.Close(PathOf(params.at("textDocument").at("uri").get<std::string>()));
      } else {
        // Other notifications are ignored, without a new analysis.
        return true;
      }
      workspace_.Analyse();
      Publish();
    } catch (const std::exception&) {  // a notification is never answered
    }
    return true;
  }
  const json id = message["id"];
  // Checked after the notifications, so that exit still gets through.
  if (shutDown_) {
    ReplyError(id, kInvalidRequest, _("the server has been shut down"));
    return true;
  }
  try {
    // Answer finishes before anything is sent; when it throws, the error is the only reply to this
    // id.
    Reply(id, Answer(method, params));
  } catch (const Refused& refused) {
    ReplyError(id, kRequestFailed, refused.why);
  } catch (const std::out_of_range& e) {
    // Reached by an unknown method. A missing JSON key does not land here: the library's own
    // out_of_range is a json::exception, caught next.
    ReplyError(id, kMethodNotFound, e.what());
  } catch (const json::exception& e) {
    ReplyError(id, kInvalidParams, e.what());
  } catch (const std::exception& e) {
    // Must stay last of the standard ones, as both types above derive from std::exception.
    ReplyError(id, kInternalError, e.what());
  }
  return true;
}

}  // namespace

struct LspSession::State {
  Server server;
};

LspSession::LspSession(void (*write)(const std::string& framed)) : state_(std::make_unique<State>()) { output = write; }
// Defined here because deleting the state needs the complete type, which only this file has.
LspSession::~LspSession() = default;

// Parsing reports failure by a discarded value instead of throwing. The id cannot be known then,
// so the error goes out with a null id and the session goes on.
bool LspSession::Receive(const std::string& body, int& code) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    ReplyError(nullptr, kParseError, _("the message is no JSON"));
    return true;
  }
  return state_->server.Handle(message, code);
}

// Options are taken in order, and the first that is --help, --version or unknown ends the run,
// with 0, 0 or 64. Otherwise the result is the session's exit code.
int LspMain(int argc, char** argv) {
  SetUpMessages();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(_(kHelp), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("zirko-lsp %s\n", ZIRKO_VERSION);
      return 0;
    }
    if (arg != "--stdio") {  // what editors pass to say how they speak
      std::fprintf(stderr, _("zirko-lsp: unknown option '%s'\n"), arg.c_str());
      std::fputs(_(kHelp), stderr);
      return 64;
    }
  }
  InstallModules();
  InstallSession();
  LspSession session(WriteOut);
  std::string body;
  int code = 1;  // the input ended without an exit
  while (ReadMessage(body))
    if (!session.Receive(body, code)) return code;
  return code;
}
