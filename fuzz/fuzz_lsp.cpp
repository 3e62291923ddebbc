// The language server. An input is split on its 0 bytes into messages from the client: a
// part whose first byte is 1 or 2 is an edit, the rest of it the new text of main.zk (1) or
// inc.zk (2), as a didChange (main.zk is open from the start, inc.zk opens with its first
// edit); any other part is a message body as it stands, but that "MAIN" and "INC" in it
// stand for the two files' addresses. The server is initialised first with
// the working directory as its root. It must never die, and must answer every request (an
// object with an id and a method) with one message of that id: a result or an error.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "lsp/server.h"

using nlohmann::json;

namespace {

std::string sent;  // what the server sent for the message being handled
void Collect(const std::string& framed) { sent += framed; }

// The ids of the answers in what the server sent.
std::vector<json> AnswerIds() {
  std::vector<json> ids;
  for (size_t at = 0; (at = sent.find("\r\n\r\n", at)) != std::string::npos;) {
    size_t length = std::stoul(sent.substr(sent.rfind("Content-Length: ", at) + 16));
    json message = json::parse(sent.substr(at + 4, length));
    if (!message.contains("method")) ids.push_back(message["id"]);
    at += 4 + length;
  }
  return ids;
}

std::string Uri(const char* name) {
  char cwd[4096];
  return std::string("file://") + (getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name;
}

json Notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzSetUp(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetState({});
  LspSession session(Collect);
  int code = 0;
  char cwd[4096];
  json init = {{"jsonrpc", "2.0"},
               {"id", 0},
               {"method", "initialize"},
               {"params", {{"rootUri", std::string("file://") + (getcwd(cwd, sizeof cwd) ? cwd : ".")}}}};
  session.Receive(init.dump(), code);
  session.Receive(
      Notification("textDocument/didOpen", {{"textDocument", {{"uri", Uri("main.zk")}, {"text", ""}}}}).dump(), code);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  bool incOpen = false;
  while (!rest.empty()) {
    std::string part(FuzzTakePart(rest));
    std::string body = part;
    if (!part.empty() && (part[0] == 1 || part[0] == 2)) {
      bool inc = part[0] == 2;
      json doc = {{"uri", Uri(inc ? "inc.zk" : "main.zk")}};
      std::string text = json(part.substr(1)).dump(-1, ' ', false, json::error_handler_t::replace);
      if (inc && !incOpen) {
        doc["text"] = json::parse(text);
        body = Notification("textDocument/didOpen", {{"textDocument", doc}}).dump();
        incOpen = true;
      } else {
        body = Notification("textDocument/didChange",
                            {{"textDocument", doc}, {"contentChanges", json::array({{{"text", json::parse(text)}}})}})
                   .dump();
      }
    }
    // The open files' addresses are the working directory's: "MAIN" and "INC" stand for them.
    for (auto [word, name] : {std::pair{"\"MAIN\"", "main.zk"}, std::pair{"\"INC\"", "inc.zk"}})
      for (size_t at = body.find(word); at != std::string::npos; at = body.find(word, at + 1))
        body.replace(at, std::string_view(word).size(), json(Uri(name)).dump());
    sent.clear();
    bool goesOn = session.Receive(body, code);
    json message = json::parse(body, nullptr, false);
    bool request = !message.is_discarded() && message.is_object() && message.contains("id") &&
                   message.contains("method") && message["method"].is_string();
    std::vector<json> ids = AnswerIds();
    if (request && (ids.size() != 1 || ids[0] != message["id"])) {
      std::fprintf(stderr, "fuzz_lsp: a request was not answered once with its id: %s\n", body.c_str());
      std::abort();
    }
    if (!goesOn) break;  // the client said exit
  }
  return 0;
}
