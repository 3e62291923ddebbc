// Where each stored line of the code image came from: the loader records, the language asks.
#pragma once
#include <string>

#include "machine/limits.h"

// The number that stands for a file name in recorded places.
int SourceMapFile(const std::string& name);
// The stored line at positions start (its line feed) to end came from line `line` of the file.
void RecordPlace(CodePos start, CodePos end, int file, int line);

// Where a stored line came from, for messages and tracing.
struct SourcePlace {
  std::string file;  // the name as the file system has it; "<stdin>" for standard input
  int line = 0;
};
// The place of the stored line that holds code position p (its line feed included);
// false when none does.
bool LocateCode(CodePos p, SourcePlace& place);
// The first stored line of file (named as SourcePlace names it) from source line `line`
// on: the code position of its first byte, and its line; false when there is none.
bool FindStoredLine(const std::string& file, int line, CodePos& at, int& found);
// The name of the file the load began with, as SourcePlace names it (empty before a load).
std::string MainSourceFile();
// Forgets every recorded place (used by tests).
void ResetSourceMap();
