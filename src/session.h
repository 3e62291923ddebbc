// One run of a source on the attached console, shared by the program's entries (the command
// line and the web page): banner, source name, load, then the run.
#pragma once
#include <string>

struct SessionSteps {
  bool check = false;  // load and check only: no banner, no run; exit 1 when the load failed
  // Once the source's name is known (a window takes it as its title).
  void (*named)(const std::string& sourceName) = nullptr;
  // After a clean load, before the run: the graphics displays are attached here.
  void (*beforeRun)() = nullptr;
};

// The main source's name as the run took it (cut to its kept length), for the window's title;
// empty before a load and after ResetSession.
extern std::string SourceName;
void ResetSession();
// A failing statement's stderr lines get its file, line and text (DescribeStatementAt).
void InstallSession();

// A line feed and the end mark after the loaded lines.
void CloseImage();
// After a clean load (the image closed): a warning for each jump or call whose reference no
// label answers, as --check gives them; the label table resolved.
void WarnUnanswered();

// `name` empty: the name is asked for on the console. Ends the process.
[[noreturn]] void LoadAndRun(const std::string& name, const SessionSteps& steps);
