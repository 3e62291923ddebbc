#include "machine/messages.h"

#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "machine/catalogue.h"
#else
#include <libintl.h>
#endif

namespace {
constexpr const char* kDomain = "zirko";

// The messages' locale as setlocale takes it: the first of LC_ALL, LC_MESSAGES and LANG set.
std::string_view MessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "";
}

// Whether that is the plain C one (none, C, POSIX, C.UTF-8 ...), in which every message stays
// English and LANGUAGE is not read.
bool PlainMessagesLocale() {
  std::string_view locale = MessagesLocale();
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}
}  // namespace

// The web page has no libintl: the page puts its language's catalogue into the module's file
// system, where the build tree's would be, and sets LANGUAGE and LANG before the run.
#ifdef __EMSCRIPTEN__
namespace {
std::unique_ptr<Catalogue> catalogue;

bool LoadCatalogue(std::string_view language) {
  std::ifstream file(
      std::string(ZIRKO_BUILD_LOCALEDIR) + "/" + std::string(language) + "/LC_MESSAGES/" + kDomain + ".mo",
      std::ios::binary);
  if (!file) return false;
  catalogue = std::make_unique<Catalogue>(std::string(std::istreambuf_iterator<char>(file), {}));
  return true;
}
}  // namespace

const char* Translated(const char* msgid) {
  const char* text = catalogue ? catalogue->Find(msgid) : nullptr;
  return text ? text : msgid;
}
const char* TranslatedPlural(const char* one, const char* many, unsigned long n) {
  const char* text = catalogue ? catalogue->FindPlural(one, many, n) : nullptr;
  return text ? text : n == 1 ? one : many;
}

// The languages looked for as GNU gettext takes them: LANGUAGE's list, else the locale's name;
// each as ll_CC, then as ll, without its codeset or modifier.
void SetUpMessages() {
  if (PlainMessagesLocale()) return;
  const char* list = std::getenv("LANGUAGE");
  std::string_view languages = list && *list ? list : MessagesLocale();
  while (!languages.empty()) {
    std::string_view language = languages.substr(0, languages.find(':'));
    languages.remove_prefix(std::min(languages.size(), language.size() + 1));
    language = language.substr(0, language.find_first_of(".@"));
    if (!language.empty() && (LoadCatalogue(language) || LoadCatalogue(language.substr(0, language.find('_'))))) return;
  }
}
// The page shows UTF-8 only.
void SetMessageCharset(bool) {}
#else
const char* Translated(const char* msgid) { return dgettext(kDomain, msgid); }
const char* TranslatedPlural(const char* one, const char* many, unsigned long n) {
  return dngettext(kDomain, one, many, n);
}

// The installed catalogue lies at the same place relative to the binary wherever the
// installation was put; a binary in its build directory reads the one built beside it.
namespace {
// The catalogue bound once, at its place beside the binary.
void BindCatalogue() {
  namespace fs = std::filesystem;
  static bool bound = false;
  if (bound) return;
  bound = true;
  std::error_code error;
  fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (error) return;
  std::error_code notBuild;
  fs::path place = fs::equivalent(dir, ZIRKO_BUILD_BINDIR, notBuild)
                       ? fs::path(ZIRKO_BUILD_LOCALEDIR)
                       : (dir / ZIRKO_LOCALEDIR_FROM_BINDIR).lexically_normal();
  bindtextdomain(kDomain, place.c_str());
  SetMessageCharset(false);
}
}  // namespace

void SetUpMessages() {
  if (PlainMessagesLocale()) return;  // nothing to look up, and the start stays as quick
  // Only the messages' category: the character type and numbers stay as the program has them.
  std::setlocale(LC_MESSAGES, "");
  BindCatalogue();
}
void SetMessageLanguage(const std::string& tag) {
  BindCatalogue();
  std::string language = tag;
  for (char& c : language)
    if (c == '-') c = '_';
  setenv("LANGUAGE", language.c_str(), 1);
  std::string now = std::setlocale(LC_MESSAGES, nullptr);
  if (now != "C" && now != "POSIX") {
    std::setlocale(LC_MESSAGES, now.c_str());
    return;
  }
  std::string region = language;  // ru -> ru_RU
  if (region.find('_') == std::string::npos) {
    region += '_';
    for (char c : language) region += char(std::toupper(static_cast<unsigned char>(c)));
  }
  for (const std::string& name : {language + ".UTF-8", region + ".UTF-8", std::string("C.UTF-8")})
    if (std::setlocale(LC_MESSAGES, name.c_str())) return;
}

// The C library's own messages (strerror) too: they would otherwise come in the character
// type's codeset, which stays "C" here, and be spelt in Latin letters.
void SetMessageCharset(bool cp866) {
  for (const char* domain : {kDomain, "libc"}) bind_textdomain_codeset(domain, cp866 ? "CP866" : "UTF-8");
}
#endif

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? size_t(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}
