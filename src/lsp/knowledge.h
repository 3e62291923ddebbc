// What the language server says of the language itself: statements, operators, literals,
// the console ports and the services.
#pragma once
#include <string>
#include <vector>

#include "lsp/workspace.h"

// Markdown for the character at `at` of a source line (code page 866, comment cut), whose
// stored text is `stored` (UTF-8, macros substituted); `range` the stretch it is about.
std::string DescribeAt(const std::string& line, const std::string& stored, const Span& at, Span& range);
// True when the text before the cursor ends in a service's number being typed: "~(" and digits.
bool ServiceContext(const std::string& before);
std::vector<Completion> ServiceCompletions();
