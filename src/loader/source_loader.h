// Turns source files into the code image: reading, normalising, directives, the shape check.
#pragma once
#include <cstdint>
#include <string>

#include "machine/limits.h"

// How source files are read. Auto: as UTF-8 when the file, comments aside, is valid UTF-8
// with a multi-byte character (a file that is UTF-8 but for a few bytes is read as code
// page 866, with a warning); as code page 866 otherwise.
enum class SourceCharset { Auto, Cp866, Utf8 };
struct LoaderSettings {
  SourceCharset charset = SourceCharset::Auto;
};
// Handed by the entry before the first load.
void SetLoaderSettings(const LoaderSettings& settings);
// As at the start of the process: no load under way, no place recorded (ResetSourceMap),
// the settings the defaults.
void ResetLoader();

// Loads the named file (empty name: standard input) and the files it includes.
// True when the load, the files it includes with it, met no error.
bool LoadSource(const std::string& name);

std::string NormaliseLine(const std::string& line);
// The parts of a normalised DEFINE NAME='VALUE' or USES 'NAME' line; false when one is missing.
bool ParseDefine(const std::string& line, std::string& name, std::string& value);
bool ParseUses(const std::string& line, std::string& name);
bool MatchesSyntax(const std::string& line);
// Appends a line feed and the line. A line that would leave no room for the bytes added
// after loading is refused with a message, and fails the load: false.
bool AppendLine(const std::string& line);

// Bytes the driver (line feed, end mark) and the run loop (end mark) add after loading.
inline constexpr CodePos kClosingBytes = 3;
