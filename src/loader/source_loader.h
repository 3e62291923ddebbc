// Turns source files into the code image: reading, normalising, directives, the shape check.
#pragma once
#include <string>

#include "core/limits.h"

// Loads the named file (empty name: standard input) and the files it includes.
void LoadSource(const std::string& name);

std::string FoldCase(std::string text);
std::string NormaliseLine(const std::string& line);
bool MatchesSyntax(const std::string& line);
void AppendLine(const std::string& line);

// Where a stored line came from, for messages and tracing.
struct SourcePlace {
  std::string file;
  int line = 0;
};
// The place of the stored line that holds code position p; false when none does.
bool LocateCode(CodePos p, SourcePlace& place);
// Forgets every recorded place (used by tests).
void ResetSourceMap();
