/*
 * Opens SDL 2 at run time and hands out one table of its functions, or nullptr if the library or a
 * symbol is missing; QuietStderr points the whole process's stderr at /dev/null while it lives.
 */
#include "host/sdl_library.h"

#include <fcntl.h>
#include <unistd.h>

#include "host/dynamic_library.h"
#include "machine/messages.h"

namespace {

void DropLog(void*, int, SDL_LogPriority, const char*) {}

const SdlFunctions* Load() {
  static SdlFunctions table;
  DynamicLibrary library("libSDL2-2.0.so.0");
#define ZIRKO_SDL_RESOLVE(name) library.Resolve(table.name, "SDL_" #name);
  ZIRKO_SDL_FUNCTIONS(ZIRKO_SDL_RESOLVE)
#undef ZIRKO_SDL_RESOLVE
  if (!library.Keep()) return nullptr;
  // Must follow Keep, which confirms that this entry was filled.
  table.LogSetOutputFunction(DropLog, nullptr);
  return &table;
}

}  // namespace

std::string SdlMissing() { return Format(_("%s cannot be loaded"), "SDL 2 (libSDL2-2.0.so.0)"); }

const SdlFunctions* Sdl() {
  static const SdlFunctions* const loaded = Load();
  return loaded;
}

std::mutex& SdlSubsystemLock() {
  static std::mutex lock;
  return lock;
}

// The duplicate keeps the old stderr open, since dup2 replaces descriptor 2.
QuietStderr::QuietStderr() : saved_(dup(STDERR_FILENO)) {
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
}

QuietStderr::~QuietStderr() {
  if (saved_ < 0) return;
  dup2(saved_, STDERR_FILENO);
  close(saved_);
}
