// Where each stored line of the code image came from.
#pragma once
#include <string>

#include "machine/limits.h"

// The number that stands for a file name in recorded places.
int SourceMapFile(const std::string& name);
// The stored line at positions start (its line feed) to end came from line `line` of the file.
void RecordPlace(CodePos start, CodePos end, int file, int line);
