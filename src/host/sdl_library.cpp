#include "host/sdl_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

void DropLog(void*, int, SDL_LogPriority, const char*) {}

const SdlFunctions* Load() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static SdlFunctions table;
  bool complete = true;
#define ZIRKO_SDL_RESOLVE(name)                                                       \
  table.name = reinterpret_cast<decltype(table.name)>(dlsym(library, "SDL_" #name)); \
  complete = complete && table.name;
  ZIRKO_SDL_FUNCTIONS(ZIRKO_SDL_RESOLVE)
#undef ZIRKO_SDL_RESOLVE
  if (complete) {
    table.LogSetOutputFunction(DropLog, nullptr);
    return &table;
  }
  dlclose(library);  // too old an SDL: as if there were none
  return nullptr;
}

}  // namespace

const SdlFunctions* Sdl() {
  static const SdlFunctions* const loaded = Load();
  return loaded;
}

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
