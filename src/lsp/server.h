// zirko-lsp: a language server for ZIRKO programs on standard input and output, speaking
// JSON-RPC as the Language Server Protocol has it. What it says comes from the real loader
// and label resolver (lsp/workspace.h).
#pragma once
#include <memory>
#include <string>

// One client's server (one in a process): each message's body in, and what it sends, framed
// with its header, out through `write`.
class LspSession {
 public:
  explicit LspSession(void (*write)(const std::string& framed));
  ~LspSession();
  LspSession(const LspSession&) = delete;
  LspSession& operator=(const LspSession&) = delete;
  // False once the client has said exit; `code` is then the exit code.
  bool Receive(const std::string& body, int& code);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The program's entry: serves the client on standard input and output until it says exit or
// its input ends.
int LspMain(int argc, char** argv);
