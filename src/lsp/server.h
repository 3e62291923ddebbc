// zirko-lsp: a language server for ZIRKO programs on standard input and output, speaking
// JSON-RPC as the Language Server Protocol has it. What it says comes from the real loader
// and label resolver (lsp/workspace.h).
#pragma once

// The program's entry: serves one client until it says exit or its input ends.
int LspMain(int argc, char** argv);
