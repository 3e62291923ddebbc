/*
 * Turns the command line into one run of the program, or into a single action such as writing the
 * driver file. ParseOptions fills the shared Opt and applies the -C directories, HandSettings
 * passes the values on to the modules, and the functions after it open output files, the console
 * and the displays. The order in DriverMain matters: directories change before any relative name
 * is opened, settings are handed over before the traces open, and the trace streams exist before
 * AttachConsole compares them with the terminal. Graphics displays and the debugger wait in
 * BeforeRun, which LoadAndRun receives as a callback. Nearly every bad option or unusable file
 * ends the process with kExitUsage before the source is loaded.
 */
#include "driver.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/audio_sdl.h"
#include "host/debug_screen.h"
#include "host/png_writer.h"
#include "host/screen_text.h"
#include "host/stream_console.h"
#include "host/terminal.h"
#include "host/wav_recording.h"
#include "host/window.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/graphics_driver.h"
#include "machine/graphics_screen.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/speaker.h"
#include "options.h"
#include "process_reset.h"
#include "session.h"

// Filled by ParseOptions and only read by the other functions here, so a value must be settled
// before HandSettings copies it to the modules; a later change would not be passed on by this
// code.
Options Opt;

namespace {

// --help in four messages: what zirko does, its options, its exit status, the manual.
const char* const kUsage[] = {
    N_("Usage: zirko [OPTION]... [FILE]\n"
       "Run the program in FILE; without FILE, ask for its name. An empty name reads the\n"
       "program from standard input up to Ctrl+Z (byte 26); on a terminal, end it with\n"
       "Ctrl+Z and Enter, or Ctrl+D on an empty line. Only the first FILE runs: stderr\n"
       "names any other as ignored.\n"
       "\n"),
    N_("  -C, --directory=DIR     change to DIR before anything else: FILE, its USES\n"
       "                          files, the driver and the program's files are looked\n"
       "                          for there (each further -C from the one before)\n"
       "  --open                  change to FILE's directory and run FILE there under\n"
       "                          its own name, as the desktop entry opens a program\n"
       "  --check                 load and check the source only; exit 1 when it has errors;\n"
       "                          warn of references that no label answers (once the\n"
       "                          load has no errors)\n"
       "  --diagnostics=FORMAT    how standard error names a problem at a source line:\n"
       "                          plain (default; the line's text below it) or gnu (one\n"
       "                          line 'FILE:LINE: error: MESSAGE (CONSOLE'S MESSAGE)', for\n"
       "                          editors and make-style tools)\n"
       "  --no-wait               do not wait for Enter after the program or a failed load,\n"
       "                          nor for a key in the --window window after an error\n"
       "  --stream                plain output stream even on a terminal\n"
       "  --color=WHEN            colours: auto (default), always, never; NO_COLOR is honoured\n"
       "  --charset=CS            terminal and stream character set: utf-8 (default), cp866\n"
       "  --source-charset=CS     source files: auto (default), cp866, utf-8\n"
       "  --seed=N                seed the random operator (default: the time of day)\n"
       "  --max-steps=N           stop after N statements (exit code 124)\n"
       "  --speed=N               run at most N statements a second, as on a slow PC\n"
       "                          (default: as fast as it goes)\n"
       "  --trace[=FILE]          write every executed statement to FILE (default stderr)\n"
       "  --trace-ops[=FILE]      write each line's decoded form to FILE (default stderr)\n"
       "  --debug                 run under the full-screen debugger on the terminal: F7\n"
       "                          step, F8 step over, F6 finish, F4 run to the cursor,\n"
       "                          F9 run, F2 breakpoint, F5 the program's screen, ':' a\n"
       "                          command (':help' lists them), F10 quit; Ctrl+C, also\n"
       "                          in a wait for a key or a line, stops in the debugger\n"
       "  --debug-commands=FILE   run under the debugger, its commands read from FILE and\n"
       "                          its answers written to stderr ('help' lists them)\n"
       "  --dump-screen[=FILE]    write the last text screen as lines of text to FILE\n"
       "                          (default standard output) when the process ends\n"
       "  --sound-file=FILE.wav   record the PC speaker to a WAV file, written as it plays\n"
       "  --headless              draw graphics in memory only, no window (the default\n"
       "                          without a display, with a note on stderr); no note of\n"
       "                          tones with no sound device either\n"
       "  --screenshot=FILE.png   write the screen to a PNG file when the program ends,\n"
       "                          whichever way, as it stands then: the graphics screen\n"
       "                          (640x480; 320x200 in mode 13h) if a graphics mode is\n"
       "                          open, the text screen as a VGA draws it (720x400)\n"
       "                          otherwise (refused at the start without libpng)\n"
       "  --window                the whole PC screen in one window: the text screen as a\n"
       "                          VGA draws it, the graphics modes in its place; keys and\n"
       "                          mouse from the window, Alt+Enter for full screen, Pause\n"
       "                          holds the program until a key, closing it is Ctrl+Break;\n"
       "                          after a run-time or graphics error it stays up until a\n"
       "                          key (exit status 64 without a display)\n"
       "  --scale=N               window scale: one window size for the run, N times the\n"
       "                          largest screen it shows, each screen scaled into it\n"
       "                          whole; held to what fits the display (default: the\n"
       "                          largest whole N that fits)\n"
       "  --aspect=A              every window: square pixels (square, the default) or\n"
       "                          every screen at 4:3 (4:3), as a VGA monitor showed it\n"
       "  --write-driver          write the graphics driver SVGA256.BGI into the current\n"
       "                          directory and exit; a different file there is kept\n"
       "                          (exit status 1) unless --force is given\n"
       "  --force                 with --write-driver: replace a different SVGA256.BGI\n"
       "  -h, --help              show this help and exit\n"
       "  -V, --version           show the version and exit\n"
       "\n"),
    N_("Exit status: 0 after the program ends or after a failed load; the run-time error's\n"
       "number after a run-time error; 1 after a graphics error; 124 when --max-steps stops\n"
       "the program; 66 when the program kept reading after its input had ended; 255 after\n"
       "Ctrl+C; 128 + N after signal N (143 after SIGTERM, 129 after SIGHUP, 131 after\n"
       "SIGQUIT; a fault such as SIGSEGV gives the terminal back first); 74 when the\n"
       "--sound-file, --screenshot or --dump-screen file could not be written at the end;\n"
       "64 for a command-line error, also for an output file that cannot be written.\n"
       "\n"),
    N_("The manual, a guide and a reference in English and Russian: the reference is\n"
       "zirko-language(7) (man zirko-language, man -L ru zirko-language); the whole of it\n"
       "is HTML in /usr/share/doc/zirko/manual/en/ and ru/ when installed from the package,\n"
       "and Markdown in docs/manual/ of the source tree.\n"),
};

// Expects a message that is already translated and formatted, and adds only the prefix and the
// hint. It leaves through std::exit, so callers need no break or return after it.
[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "zirko: %s\n%s\n", message.c_str(), _("Try 'zirko --help' for more information."));
  std::exit(kExitUsage);
}

// With choices the first call ends the process, which is why the second call needs no else. For
// --scale=20 the choices add "(1 to 16)" after the value; --seed passes none and gets the short
// form.
[[noreturn]] void InvalidValue(const char* option, const std::string& arg, const char* choices = nullptr) {
  if (choices) UsageError(Format(_("invalid %s value '%s' (%s)"), option, arg.c_str(), choices));
  UsageError(Format(_("invalid %s value '%s'"), option, arg.c_str()));
}

[[noreturn]] void NeedsFile(const char* option) { UsageError(Format(_("%s needs a FILE"), option)); }

[[noreturn]] void ExcludeEachOther(const char* one, const char* other) {
  UsageError(Format(_("%s and %s exclude each other"), one, other));
}

// Accepts a whole decimal number from 0 up to the long long maximum and leaves out untouched on
// failure. errno is cleared first because strtoll sets it on overflow but never resets it. "end ==
// text" refuses text with no digits, such as "" or "abc", and "*end" refuses a tail: "12x" stops
// at the x. Callers add their own limits, including whether 0 is allowed.
bool ParseCount(const char* text, int64_t& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text, &end, 10);
  if (errno || end == text || *end || v < 0) return false;
  out = v;
  return true;
}

// Values start at 256 so that none can equal a short option's character. The error branch of
// ParseOptions relies on this to tell a long option from a letter by optopt alone, so new entries
// must stay at 256 or above.
enum OptionId {
  kCheck = 256,
  kNoWait,
  kStream,
  kColour,
  kCharset,
  kSourceCharset,
  kSeed,
  kMaxSteps,
  kTrace,
  kSoundFile,
  kHeadless,
  kScreenshot,
  kScale,
  kWriteDriver,
  kForce,
  kDumpScreen,
  kTraceOps,
  kSpeed,
  kWindow,
  kAspect,
  kDiagnostics,
  kDebug,
  kDebugCommands,
  kOpen,
};

// ParseOptions refuses --speed=0, so 0 here can only mean that the option was not given.
int64_t Speed = 0;         // --speed: statements a second at most, 0 for no limit
bool openInPlace = false;  // --open

// Reads errno, so it must be called directly after the chdir that failed, before another library
// call can change it.
std::string CannotChangeTo(const std::string& dir) {
  return Format(_("cannot change to directory '%s': %s"), dir.c_str(), std::strerror(errno));
}

// Returns the index of the first operand.
int ParseOptions(int argc, char** argv) {
  // An optional_argument value is taken only in the "=" form: "--trace=t.txt" names the trace
  // file, while "--trace t.txt" traces to the default and leaves t.txt as an operand, that is, as
  // the program to run. Options that share a value, such as color and colour, are handled by one
  // case below.
  static const option kLong[] = {
      {"check", no_argument, nullptr, kCheck},
      {"diagnostics", required_argument, nullptr, kDiagnostics},
      {"no-wait", no_argument, nullptr, kNoWait},
      {"stream", no_argument, nullptr, kStream},
      {"color", required_argument, nullptr, kColour},
      {"colour", required_argument, nullptr, kColour},
      {"charset", required_argument, nullptr, kCharset},
      {"source-charset", required_argument, nullptr, kSourceCharset},
      {"seed", required_argument, nullptr, kSeed},
      {"max-steps", required_argument, nullptr, kMaxSteps},
      {"speed", required_argument, nullptr, kSpeed},
      {"trace", optional_argument, nullptr, kTrace},
      {"trace-ops", optional_argument, nullptr, kTraceOps},
      {"sound-file", required_argument, nullptr, kSoundFile},
      {"headless", no_argument, nullptr, kHeadless},
      {"screenshot", required_argument, nullptr, kScreenshot},
      {"scale", required_argument, nullptr, kScale},
      {"window", no_argument, nullptr, kWindow},
      {"aspect", required_argument, nullptr, kAspect},
      {"write-driver", no_argument, nullptr, kWriteDriver},
      {"dump-screen", optional_argument, nullptr, kDumpScreen},
      {"force", no_argument, nullptr, kForce},
      {"debug", no_argument, nullptr, kDebug},
      {"debug-commands", required_argument, nullptr, kDebugCommands},
      {"directory", required_argument, nullptr, 'C'},
      {"open", no_argument, nullptr, kOpen},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages, so that the '?' case reports each problem once, in this
  // program's wording and with its exit status.
  opterr = 0;
  int c;
  int64_t n;
  bool writeDriver = false, force = false;
  // Collected during the loop and applied after the checks, so a bad option is reported before the
  // directory changes. They are entered in order: "-C a -C b" ends in a/b when both are relative.
  std::vector<std::string> directories;
  while ((c = getopt_long(argc, argv, "hVC:", kLong, nullptr)) != -1) {
    // optarg is null for an option without an argument. Both "--trace" and "--trace=" therefore
    // give an empty arg, which the cases with an optional file turn into "-".
    std::string arg = optarg ? optarg : "";
    switch (c) {
      case 'h':
        // Help and version exit as soon as they are met, so later words are not examined: "--help
        // --bogus" succeeds, while "--bogus --help" is a usage error. Each part is looked up for
        // translation by itself, so the parts must stay the exact strings marked in kUsage.
        for (const char* part : kUsage) std::fputs(_(part), stdout);
        std::exit(0);
      case 'V': std::printf("zirko %s\n", ZIRKO_VERSION); std::exit(0);
      case 'C':
        if (arg.empty()) UsageError(_("-C needs a DIR"));
        directories.push_back(arg);
        break;
      case kOpen: openInPlace = true; break;
      case kCheck: Opt.check = true; break;
      case kDiagnostics:
        if (arg == "plain")
          Opt.diagnostics = DiagnosticFormat::Plain;
        else if (arg == "gnu")
          Opt.diagnostics = DiagnosticFormat::Gnu;
        else
          InvalidValue("--diagnostics", arg, _("plain or gnu"));
        break;
      case kNoWait: Opt.noWait = true; break;
      case kStream: Opt.stream = true; break;
      case kHeadless: Opt.headless = true; break;
      case kWindow: Opt.window = true; break;
      case kAspect:
        if (arg == "4:3")
          Opt.aspect43 = true;
        else if (arg == "square")
          Opt.aspect43 = false;
        else
          InvalidValue("--aspect", arg, _("4:3 or square"));
        break;
      case kWriteDriver: writeDriver = true; break;
      case kForce: force = true; break;
      case kColour:
        if (arg == "auto")
          Opt.colour = ColourMode::Auto;
        else if (arg == "always")
          Opt.colour = ColourMode::Always;
        else if (arg == "never")
          Opt.colour = ColourMode::Never;
        else
          InvalidValue("--color", arg, _("auto, always or never"));
        break;
      case kCharset:
        if (arg == "utf-8" || arg == "utf8")
          Opt.charset = Charset::Utf8;
        else if (arg == "cp866")
          Opt.charset = Charset::Cp866;
        else
          InvalidValue("--charset", arg, _("utf-8 or cp866"));
        // Takes effect in the middle of parsing: an error in an option after --charset=cp866 is
        // already written in that character set, one in an option before it is not.
        SetMessageCharset(Opt.charset == Charset::Cp866);  // the messages from here on
        break;
      case kSourceCharset:
        if (arg == "auto")
          Opt.sourceCharset = SourceCharset::Auto;
        else if (arg == "utf-8" || arg == "utf8")
          Opt.sourceCharset = SourceCharset::Utf8;
        else if (arg == "cp866")
          Opt.sourceCharset = SourceCharset::Cp866;
        else
          InvalidValue("--source-charset", arg, _("auto, cp866 or utf-8"));
        break;
      case kSeed:
        // n is set only when ParseCount succeeds, so the range test has to come second. 4294967295
        // is the largest seed accepted; 4294967296 would be cut to 0 by the cast. A seed of 0 is
        // valid and differs from no seed, because DriverMain tests whether Opt.seed holds a value,
        // not what the value is.
        if (!ParseCount(optarg, n) || n > UINT32_MAX) InvalidValue("--seed", arg);
        Opt.seed = uint32_t(n);
        break;
      case kMaxSteps:
        if (!ParseCount(optarg, n) || n == 0) InvalidValue("--max-steps", arg);
        Opt.maxSteps = n;
        break;
      case kSpeed:
        // 0 is refused since Speed uses it for "no limit", and a request for zero statements a
        // second would otherwise run at full speed.
        if (!ParseCount(optarg, n) || n == 0) InvalidValue("--speed", arg);
        Speed = n;
        break;
      case kTrace:
        Opt.trace = true;
        Opt.traceFile = arg.empty() ? "-" : arg;
        break;
      case kTraceOps: Opt.traceOpsFile = arg.empty() ? "-" : arg; break;
      case kSoundFile:
        if (arg.empty()) NeedsFile("--sound-file");
        Opt.soundFile = arg;
        break;
      case kScreenshot:
        if (arg.empty()) NeedsFile("--screenshot");
        Opt.screenshot = arg;
        break;
      case kScale:
        // ParseCount has already excluded negative numbers, so the lower test is there for 0. The
        // upper one also keeps the cast to int from losing anything.
        if (!ParseCount(optarg, n) || n < 1 || n > 16) InvalidValue("--scale", arg, _("1 to 16"));
        Opt.scale = int(n);
        break;
      case kDebug: Opt.debug = true; break;
      case kDebugCommands:
        if (arg.empty()) NeedsFile("--debug-commands");
        Opt.debugCommands = arg;
        break;
      case kDumpScreen:
        Opt.dumpScreen = true;
        Opt.dumpFile = arg.empty() ? "-" : arg;
        break;
      case '?':
      default:
        // getopt_long leaves optopt at 0 for an unknown long name, and at the option's OptionId
        // when a known one lacks its argument or has one it does not take. optind has then moved
        // past the word, so argv[optind - 1] is the one to quote. An unknown short letter is
        // quoted by itself, because in a cluster such as "-xq" optind may not have moved on yet.
        if (optopt >= 256 || optopt == 0)
          UsageError(Format(_("unrecognized or incomplete option '%s'"), argv[optind - 1]));
        UsageError(Format(_("invalid option -- '%c'"), optopt));
    }
  }
  // The combinations are checked after the loop, so the order of the options makes no difference:
  // "--force --write-driver" is as good as the reverse.
  if (force && !writeDriver) UsageError(_("--force goes with --write-driver"));
  if (Opt.window && (Opt.headless || Opt.stream))
    ExcludeEachOther("--window", Opt.headless ? "--headless" : "--stream");
  if (Opt.debug && !Opt.debugCommands.empty()) ExcludeEachOther("--debug", "--debug-commands");
  // The debugger's full-screen view needs the terminal, which --window leaves unused and --stream
  // rules out. --debug-commands is not restricted in this way, as it reads a file and answers on
  // stderr.
  if (Opt.debug && (Opt.window || Opt.stream)) ExcludeEachOther("--debug", Opt.window ? "--window" : "--stream");
  if (writeDriver && optind < argc) UsageError(Format(_("--write-driver takes no program name ('%s')"), argv[optind]));
  // An empty operand counts as missing here. Without --open it is a valid name that reads the
  // program from standard input, but it has no directory to change to.
  if (openInPlace && (optind >= argc || !*argv[optind])) NeedsFile("--open");
  // Before anything is looked up or written: the driver --write-driver writes included.
  for (const std::string& dir : directories)
    if (chdir(dir.c_str()) != 0) FatalMessage(kExitUsage, CannotChangeTo(dir));
  // Exits before settings are handed over or any other output is opened, so the remaining options
  // have no effect. The function's 0 or 1 becomes the exit status.
  if (writeDriver) std::exit(WriteDriverFile(force));
  return optind;
}

// --open: the program's own directory becomes the current one, where the system looks for
// its USES files, the driver and its data files, and the name left is short enough for the
// 64-byte limit (a file manager hands over an absolute name).
std::string EnterProgramDirectory(std::string name) {
  // "/home/u/a.zk" gives directory "/home/u" and name "a.zk"; "a.zk" has no slash and stays in the
  // current directory. A relative path starts from where the -C options led, as ParseOptions has
  // already applied them.
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return name;
  // For "/a.zk" the part before the slash is empty, and chdir refuses an empty path, so the root
  // is named explicitly.
  std::string dir = slash == 0 ? "/" : name.substr(0, slash);
  if (chdir(dir.c_str()) != 0) FatalMessage(kExitUsage, "--open: " + CannotChangeTo(dir));
  name.erase(0, slash + 1);
  // A name ending in a slash, such as "games/", leaves nothing once the directory is cut off.
  if (name.empty()) UsageError(_("--open needs a FILE, not a directory"));
  return name;
}

// The system takes the first name and ignores the rest; the user is told.
void NoteIgnoredNames(int first, int argc, char** argv) {
  if (first + 1 >= argc) return;
  std::string ignored;
  // For the operands a b c this yields "'b' 'c'", with a space before every name but the first.
  for (int i = first + 1; i < argc; ++i) ignored += std::string(ignored.empty() ? "" : " ") + "'" + argv[i] + "'";
  Diagnostic(Format(_("only the first FILE runs; ignored: %s"), ignored.c_str()));
}

// Each module gets its part of the command line before anything runs.
void HandSettings() {
  SetDiagnosticFormat(Opt.diagnostics);
  SetLoaderSettings({Opt.sourceCharset});
  // The initialiser goes by position, so its order must match the fields of RunSettings. The trace
  // name is emptied unless --trace was given. OpenTrace and OpenOpsTrace take no arguments, so
  // this function has to run before CheckOutputFiles calls them.
  SetRunSettings({Opt.noWait, Opt.maxSteps, Opt.trace ? Opt.traceFile : "", Speed});
  SetCodeCacheSettings({Opt.traceOpsFile});
}

// True for a bare --dump-screen as well as for "--dump-screen=-". The dump then shares standard
// output with the console, so AttachConsole asks this to keep the two from mixing.
bool DumpToStdout() { return Opt.dumpScreen && Opt.dumpFile == "-"; }

// --window: the console is the window from the start; nothing is drawn on the terminal.
void AttachScreenWindow() {
  std::string why;
  // The renderer and the keys below both belong to this window, so it must be open before they are
  // made. A failure ends the run; there is no fall back to the terminal.
  if (!OpenScreenWindow({"ZIRKO", Opt.scale, Opt.aspect43, !Opt.noWait}, why))
    FatalMessage(kExitUsage, _(kNoScreenWindow) + why);
  ConsoleAttach(MakeScreenWindowRenderer(), MakeScreenWindowKeys());
}

// The traces' streams, opened before the console is attached.
std::FILE* traceStream = nullptr;
// Both streams are set by CheckOutputFiles and stay null under --check. OnTerminalOfStdout accepts
// null and answers false, so AttachConsole can pass them unconditionally.
std::FILE* opsTraceStream = nullptr;

// Whether f writes to the terminal that standard output is: the same device, or /dev/tty
// when standard output is the controlling terminal.
bool OnTerminalOfStdout(std::FILE* f) {
  // Compares st_rdev, the number of the device itself, rather than st_dev, the file system that
  // holds its node. A null stream, a regular file, a pipe or a failed fstat all give false.
  struct stat written {};
  struct stat out {};
  struct stat tty {};
  if (!f || !isatty(fileno(f)) || fstat(fileno(f), &written) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  // /dev/tty has a device number of its own, so with standard output on /dev/pts/3 a trace opened
  // as /dev/tty fails the first comparison although it reaches the same screen. The second part
  // catches it; tcgetsid succeeds only if standard output is this process's controlling terminal.
  return written.st_rdev == out.st_rdev ||
         (stat("/dev/tty", &tty) == 0 && written.st_rdev == tty.st_rdev && tcgetsid(STDOUT_FILENO) != -1);
}

// Picks one of three consoles: the window, the full-screen terminal view, or a plain stream, which
// also serves when AttachTerminalConsole returns false. The refusals concern only the full-screen
// view, since output to the same terminal would be lost behind it.
void AttachConsole() {
  if (Opt.window) return AttachScreenWindow();
  bool utf8 = Opt.charset == Charset::Utf8;
  const char* noColour = std::getenv("NO_COLOR");
  // NO_COLOR counts only when it is not empty, and only in auto mode; --color=always overrides it.
  bool colourAllowed = Opt.colour == ColourMode::Always || (Opt.colour == ColourMode::Auto && !(noColour && *noColour));
  // Both ends must be terminals: with either input or output redirected the console becomes a
  // stream. The variable is a plan, not a result, as attaching can still fail below.
  bool fullScreen = !Opt.stream && isatty(STDOUT_FILENO) && isatty(STDIN_FILENO) && TerminalCanShowScreen(utf8);
  // A trace onto the view's own terminal, by standard error or a name such as /dev/tty.
  if (fullScreen && OnTerminalOfStdout(traceStream))
    UsageError(Format(_("the full-screen view hides the trace: use %s=FILE or --stream"), "--trace"));
  if (fullScreen && OnTerminalOfStdout(opsTraceStream))
    UsageError(Format(_("the full-screen view hides the trace: use %s=FILE or --stream"), "--trace-ops"));
  if (fullScreen && !Opt.debugCommands.empty() && isatty(STDERR_FILENO))
    UsageError(_("the full-screen view would hide the debugger's answers: redirect stderr or use --stream"));
  if (Opt.debug && !fullScreen)
    FatalMessage(kExitUsage, _("--debug needs a terminal for its full-screen view (--debug-commands=FILE needs none)"));
  // A dump on standard output takes the place of the last screen left on the terminal.
  if (fullScreen && AttachTerminalConsole(utf8, colourAllowed, !DumpToStdout())) return;
  // Input is chosen apart from output, so keys typed at a terminal still work while the output
  // goes into a pipe.
  std::unique_ptr<KeyInput> input =
      isatty(STDIN_FILENO) ? MakeTtyInput(STDIN_FILENO, utf8) : MakeStreamInput(STDIN_FILENO, utf8);
  // A redirected standard output that gets the dump gets the dump alone.
  bool shown = !DumpToStdout() || isatty(STDOUT_FILENO);
  // In auto mode the stream has colours on a terminal that shows them, never in a pipe or file.
  const char* term = std::getenv("TERM");
  // --color=always writes colours even into a pipe or file. In auto mode three things are needed
  // besides colourAllowed: a terminal on standard output, a TERM that is set and not empty, and a
  // value other than "dumb".
  bool streamColour = Opt.colour == ColourMode::Always ||
                      (colourAllowed && isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0);
  ConsoleAttach(shown ? MakeStreamRenderer(STDOUT_FILENO, utf8, streamColour) : nullptr, std::move(input));
}

// --dump-screen: the file is opened before anything runs, so that a name that cannot be
// written stops the run at once, and written on every way out.
std::FILE* dumpOut = nullptr;

// Uses errno as it stands, so it belongs directly after the failed open or write.
std::string CannotWriteDump() {
  return Format(_("cannot write the screen dump file '%s': %s"), Opt.dumpFile.c_str(), std::strerror(errno));
}

void DumpScreen() {
  ConsoleShutdown();  // the terminal is given back first: on standard output the dump follows it
  std::string text = ScreenText(Opt.charset == Charset::Utf8, kScreenCols, false);
  std::fwrite(text.data(), 1, text.size(), dumpOut);
  // fwrite may only fill the buffer, so an error such as a full disk can first appear at fflush.
  // ferror covers an earlier write that failed although the flush succeeded. The stream is not
  // closed here, as it may be stdout.
  if (std::fflush(dumpOut) != 0 || std::ferror(dumpOut)) OutputFileFailed(CannotWriteDump());
}

void OpenScreenDump() {
  if (!Opt.dumpScreen) return;
  // "wb" empties an existing file at once, so the previous dump is gone even if this run ends
  // early.
  dumpOut = DumpToStdout() ? stdout : std::fopen(Opt.dumpFile.c_str(), "wb");
  if (!dumpOut) FatalMessage(kExitUsage, CannotWriteDump());
  AtProcessEnd(DumpScreen);  // after the modules' end work (InstallModules): it runs last
}

uint32_t TimeOfDaySeed() {
  // Keeps the low 32 bits of the microseconds since the epoch. The value wraps after 2^32
  // microseconds, about 71.6 minutes, so runs started moments apart still get different seeds.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

// Whether the file can be written, found without leaving a file behind: the screenshot is
// written only at the end, and a run stopped before it starts leaves none.
bool Writable(const std::string& path, std::string& error) {
  // O_EXCL makes success mean that the file is new, which decides whether it is removed again. On
  // EEXIST the second open uses neither O_CREAT nor O_TRUNC, so an existing file keeps its
  // contents. A link to nothing also gives EEXIST, then fails the second open and is reported as
  // not writable.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool made = fd >= 0;
  if (!made && errno == EEXIST) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  close(fd);
  if (made) unlink(path.c_str());
  return true;
}

std::FILE* debugCommands = nullptr;  // --debug-commands, open from the start

// Output files named on the command line are refused before anything runs, rather than
// reported when the run is over.
void CheckOutputFiles() {
  if (Opt.check) return;  // nothing runs, nothing is written
  // The two traces in one file would overwrite each other.
  if (Opt.trace && !Opt.traceOpsFile.empty() && Opt.traceOpsFile != "-" && Opt.traceOpsFile == Opt.traceFile)
    FatalMessage(kExitUsage, _("--trace-ops needs a file other than --trace's"));
  traceStream = OpenTrace();
  opsTraceStream = OpenOpsTrace();
  if (!Opt.debugCommands.empty()) {
    debugCommands = std::fopen(Opt.debugCommands.c_str(), "r");
    struct stat st;
    if (debugCommands && fstat(fileno(debugCommands), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(debugCommands);  // a directory opens for reading, and every read then fails
      debugCommands = nullptr;
      // fopen succeeded on the directory and so left no useful errno; this one gives the message
      // below its reason. When fopen itself fails, the condition stops at the null pointer and its
      // own errno survives.
      errno = EISDIR;
    }
    if (!debugCommands)
      FatalMessage(kExitUsage, Format(_("cannot read the debugger's commands '%s': %s"), Opt.debugCommands.c_str(),
                                      std::strerror(errno)));
  }
  std::string error;
  if (!Opt.soundFile.empty()) {
    std::unique_ptr<AudioSink> wav = OpenWavSink(Opt.soundFile, MachineNs(), error);
    if (!wav)
      FatalMessage(kExitUsage, Format(_("cannot write the sound file '%s': %s"), Opt.soundFile.c_str(), error.c_str()));
    SpeakerAttach(std::move(wav));
  }
  // The two tests run in order and share error: CanWritePng is asked only once the path has proved
  // writable, so the message carries the reason of whichever failed.
  if (!Opt.screenshot.empty() && !(Writable(Opt.screenshot, error) && CanWritePng(error)))
    FatalMessage(kExitUsage, Format(_("cannot write the screenshot '%s': %s"), Opt.screenshot.c_str(), error.c_str()));
}

// What shows the graphics screen: the window unless --headless, and the --screenshot file.
void AttachGraphicsDisplays() {
  // The screenshot writer does not depend on a window, so --headless with --screenshot still
  // produces a picture. With --headless alone nothing is attached.
  if (!Opt.screenshot.empty()) AttachGraphicsDisplay(MakeScreenshotWriter(Opt.screenshot));
  if (Opt.window)
    AttachGraphicsDisplay(MakeScreenWindowGraphics());
  else if (!Opt.headless)
    AttachGraphicsDisplay(MakeWindowDisplay({"ZIRKO — " + SourceName, Opt.scale, Opt.screenshot, Opt.aspect43}));
}

// After a clean load: the graphics displays, and the debugger that stops before the first
// statement.
void BeforeRun() {
  AttachGraphicsDisplays();
  // ParseOptions refuses --debug together with --debug-commands, so at most one of these two lines
  // starts a debugger.
  if (debugCommands) StartDebugger(MakeCommandFileFront(debugCommands));
  if (Opt.debug) StartDebugger(MakeScreenFront());
}

// "zirko: " and the message as a line.
void Say(std::FILE* to, const std::string& message) { std::fprintf(to, "zirko: %s\n", message.c_str()); }

}  // namespace

int WriteDriverFile(bool force) {
  std::string image = DriverFileImage();
  // Only a regular file is compared or replaced: a directory or a device is no driver, and
  // a link to nothing would create its target somewhere else.
  struct stat st {};
  // lstat succeeding means that the name exists; stat failing after it means a link whose target
  // is missing. Otherwise stat has overwritten st with the target's data, so a link to a regular
  // file passes. If lstat fails there is normally nothing in the way and the file is created
  // below.
  if (lstat(kDriverFile, &st) == 0 && (stat(kDriverFile, &st) != 0 || !S_ISREG(st.st_mode))) {
    Say(stderr, Format(_("%s here is not a regular file and is kept"), kDriverFile));
    return 1;
  }
  if (std::ifstream in{kDriverFile, std::ios::binary}) {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Identical contents count as success and nothing is written, with or without --force, so
    // repeating the command is harmless.
    if (bytes == image) {
      Say(stdout, Format(_("%s here is the shipped driver already"), kDriverFile));
      return 0;
    }
    if (!force) {
      Say(stderr, Format(_("%s here differs from the shipped driver and is kept; --force replaces it"), kDriverFile));
      return 1;
    }
  }
  std::ofstream out(kDriverFile, std::ios::binary | std::ios::trunc);
  out.write(image.data(), std::streamsize(image.size()));
  // Closing flushes the buffered bytes and records a failure in the stream's state. Left to the
  // destructor, that would happen after the test below, and a full disk would be announced as a
  // success.
  out.close();
  if (!out) {
    Say(stderr, Format(_("cannot write %s: %s"), kDriverFile, std::strerror(errno)));
    return 1;
  }
  Say(stdout,
      Format(TranslatedPlural("wrote %s (%zu byte)", "wrote %s (%zu bytes)", image.size()), kDriverFile, image.size()));
  return 0;
}

int DriverMain(int argc, char** argv) {
  InstallModules();
  int first = ParseOptions(argc, argv);
  std::string name = first < argc ? argv[first] : "";
  // Comes after the -C directories and before any output file is opened, so relative output names
  // also land beside the program: "--open games/a.zk --trace=t.txt" writes games/t.txt.
  if (openInPlace) name = EnterProgramDirectory(name);
  HandSettings();

  InstallSignalHandlers();
  CheckOutputFiles();
  SpeakerAttach(MakeSdlAudioSink(!Opt.headless && Opt.soundFile.empty()));
  OpenScreenDump();
  // Follows CheckOutputFiles and OpenScreenDump, so their refusals are printed while the terminal
  // is still in its ordinary state, and the trace streams are ready to be compared.
  AttachConsole();
  SeedRandom(Opt.seed ? *Opt.seed : TimeOfDaySeed());
  NoteIgnoredNames(first, argc, argv);
  // An empty name is settled only during the load, so the window title is set through a callback
  // that receives the source's name. BeforeRun is handed over in the same way, which keeps the
  // graphics displays and the debugger from starting here.
  LoadAndRun(name, {Opt.check, [](const std::string& source) { SetWindowTitle("ZIRKO — " + source); }, BeforeRun});
}
