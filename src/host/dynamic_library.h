// Libraries opened on first use instead of linked (SDL2, ncursesw, libpng): each is one
// table of entry points, filled when the first caller wants it, so that a run that never
// needs a library never loads it, nor the libraries beneath it.
#pragma once

// A library being opened: each Resolve fills one entry of a table with the address of the
// symbol of that name, a function or a variable.
class DynamicLibrary {
 public:
  explicit DynamicLibrary(const char* file);
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  template <class T>
  void Resolve(T*& entry, const char* symbol) {
    entry = reinterpret_cast<T*>(Symbol(symbol));
    complete_ = complete_ && entry;
  }
  // True when the library and every symbol asked for were found: the library then stays to
  // the end of the process. Otherwise it is closed again; one without a symbol (too old a
  // version) counts as none.
  bool Keep();

 private:
  void* Symbol(const char* name) const;

  void* handle_;
  bool complete_;
};
