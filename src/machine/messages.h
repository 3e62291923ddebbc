// Messages for people go through gettext, GNU's way: the English text is the message id, so
// that under the C locale, an unknown language or with no catalogue every byte stays English.
// The program's console output, the debugger's answer words, the "error:"/"warning:" keywords
// of --diagnostics=gnu and option names are never marked.
#pragma once
#include <string>

// Marks that xgettext reads (po/CMakeLists.txt): _ translates where it stands, N_ marks a
// message kept in a table and translated where it is used.
#define _(msgid) Translated(msgid)
#define N_(msgid) msgid
// A count's two English forms kept in a table, for TranslatedPlural where they are used.
#define N_PLURAL(one, many) one, many

const char* Translated(const char* msgid);
// The message for a count: `one` (n == 1) or `many` in English; Russian has three forms.
const char* TranslatedPlural(const char* one, const char* many, unsigned long n);
// printf into a string, for messages whose parts a translation may move.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// At start-up: the language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as GNU programs
// take it, and the catalogue from the installation, or from the build tree when the binary
// runs from there.
void SetUpMessages();
// The language a client asks for by its tag (ru, ru-RU, en ...), in place of the process's
// own; English for one without a catalogue.
void SetMessageLanguage(const std::string& tag);
// The bytes translations come in: UTF-8, or code page 866 for --charset=cp866.
void SetMessageCharset(bool cp866);
