/*
 * Fills one static table from the shared library when first asked, then hands out that table or a
 * replacement.
 */
#include "host/curses_library.h"

#include "host/dynamic_library.h"

namespace {

const CursesFunctions* Load() {
  static CursesFunctions table;
  DynamicLibrary library(kCursesLibrary);
#define ZIRKO_CURSES_RESOLVE(name) library.Resolve(table.name, #name);
  ZIRKO_CURSES_ENTRIES(ZIRKO_CURSES_RESOLVE)
#undef ZIRKO_CURSES_RESOLVE
  return library.Keep() ? &table : nullptr;
}

const CursesFunctions* replacement = nullptr;

}  // namespace

const CursesFunctions* Curses() {
  // Tested before the static below, so a replacement set first keeps the library unopened.
  if (replacement) return replacement;
  static const CursesFunctions* const loaded = Load();
  return loaded;
}

void ReplaceCurses(const CursesFunctions* table) { replacement = table; }
