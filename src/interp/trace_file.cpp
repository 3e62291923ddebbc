#include "interp/trace_file.h"
#include <cerrno>
#include <cstring>
#include "machine/messages.h"
#include "machine/process.h"

std::FILE* OpenTraceFile(const std::string& file, const char* what) {
  if (file == "-") return stderr;
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (!out)
    // TRANSLATORS: the first %s is the kind of file, as "trace".
    FatalMessage(kExitUsage,
                 Format(_("cannot write the %s file '%s': %s"), _(what), file.c_str(), std::strerror(errno)));
  return out;
}
