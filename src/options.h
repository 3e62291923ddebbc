// Command-line settings; the only configuration there is. The entry hands each module its
// part when it sets the module up: no module reads them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "loader/source_loader.h"
#include "machine/process.h"

enum class ColourMode { Auto, Always, Never };
enum class Charset { Utf8, Cp866 };

struct Options {
  ColourMode colour = ColourMode::Auto;
  Charset charset = Charset::Utf8;  // what the terminal or stream receives and sends
  SourceCharset sourceCharset = SourceCharset::Auto;
  // How stderr names a problem at a source line.
  DiagnosticFormat diagnostics = DiagnosticFormat::Plain;
  bool stream = false;           // plain byte stream even on a terminal
  bool noWait = false;           // skip the waits for Enter
  bool check = false;            // load and check only
  std::optional<uint32_t> seed;  // random operator seed
  int64_t maxSteps = 0;          // 0: no limit
  std::string traceFile;         // "-" for stderr
  bool trace = false;
  std::string traceOpsFile;   // --trace-ops: "-" for stderr, empty when off
  std::string soundFile;      // WAV recording of the speaker
  bool headless = false;      // graphics drawn in memory only
  std::string screenshot;     // PNG of the graphics screen at the end
  int scale = 0;              // window scale, 0: fit
  bool window = false;        // the whole screen in one window
  bool aspect43 = false;      // --aspect=4:3
  bool dumpScreen = false;    // the text screen written out at the end
  std::string dumpFile;       // "-" for stdout
  bool debug = false;         // the full-screen debugger
  std::string debugCommands;  // --debug-commands: the debugger's commands from this file
};
extern Options Opt;
