/*
 * Runs the language server and exits with the code it returns.
 */
#include "lsp/server.h"

int main(int argc, char** argv) { return LspMain(argc, argv); }
