/*
 * Wraps dlopen and dlsym: after a failed open each symbol is null, and Keep closes only an
 * incomplete library.
 */
#include "host/dynamic_library.h"

#include <dlfcn.h>

DynamicLibrary::DynamicLibrary(const char* file)
    : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)), complete_(handle_ != nullptr) {}

void* DynamicLibrary::Symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

bool DynamicLibrary::Keep() {
  if (!complete_ && handle_) dlclose(handle_);
  return complete_;
}
