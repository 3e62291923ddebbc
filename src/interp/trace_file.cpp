#include "interp/trace_file.h"
#include <cerrno>
#include <cstring>
#include "machine/process.h"

std::FILE* OpenTraceFile(const std::string& file, const char* what) {
  if (file == "-") return stderr;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out)
    FatalMessage(kExitUsage, std::string("cannot write the ") + what + " file '" + file + "': " + std::strerror(errno));
  return out;
}
