#include "interp/run_loop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/executor.h"
#include "interp/stacks.h"
#include "interp/trace_file.h"
#include "machine/clock.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

constexpr int kEventInterval = 4096;  // statements between two looks at Ctrl+C and the window
RunSettings settings;
int64_t stepsLeft = 0;          // the step budget after the current interval
std::FILE* traceOut = nullptr;  // the statement trace: every statement, before it runs
int traceEvents = 0;            // traced or debugged statements until the next look at events
const uint8_t* (*statementHook)(CodePos p) = nullptr;
const uint8_t* hookStops = nullptr;  // what the hook last asked to be called before; nullptr: every statement

// --speed: statements handed out since paceStart (machine clock, ns) at the asked rate.
constexpr int kPaceSlices = 100;            // batches a second, each slept for as it comes due
constexpr int64_t kPaceSlackNs = 50000000;  // further behind than this (a key wait), no catching up
int64_t paceStart = 0;
int64_t paced = 0;

[[noreturn]] void StepLimitReached() {
  FatalMessage(kExitStepLimit,
               Format(TranslatedPlural("stopped after %lld statement (--max-steps)",
                                       "stopped after %lld statements (--max-steps)", (unsigned long)settings.maxSteps),
                      (long long)settings.maxSteps));
}

void FlushTrace() {
  if (traceOut) std::fflush(traceOut);
}

// "file:line: text  [Level L, Sp S, Pp P]" for the statement that starts at p.
void TraceStatement(CodePos p) {
  SourcePlace place;
  if (LocateCode(p, place))
    std::fprintf(traceOut, "%s:%d: ", place.file.c_str(), place.line);
  else
    std::fprintf(traceOut, "@%d: ", int(p));
  std::string text = CodeText(p, LineEndFrom(p));
  std::fprintf(traceOut, "%s  [Level %d, Sp %d, Pp %d]\n", text.c_str(), Level, Sp, Pp);
}

// Sleeps until the statements handed out so far are due at settings.speed a second, looking
// at events (Ctrl+C) every few milliseconds, and hands out the next batch, at most interval.
int Paced(int interval) {
  int64_t now = MachineNs();
  if (paced >= settings.speed) {  // a whole second handed out: counted from its end, so nothing overflows
    paceStart += 1000000000;
    paced -= settings.speed;
  }
  int64_t due = paceStart + paced * 1000000000 / settings.speed;
  if (paced == 0 || now - due > kPaceSlackNs) {
    paceStart = due = now;
    paced = 0;
  }
  while (due > now) {
    int64_t ms = (due - now + 999999) / 1000000;
    ClockSleep(int(ms < 10 ? ms : 10));
    ServiceEvents();
    now = MachineNs();
  }
  int64_t batch = settings.speed / kPaceSlices;
  int n = batch < 1 ? 1 : batch < interval ? int(batch) : interval;
  paced += n;
  return n;
}

// Periodic work before the statement at p; returns how many statements, this one
// included, run before the next call. Tracing asks to be called for every statement.
int Periodic(CodePos p) {
  int interval = kEventInterval;
  // The hook first: it takes a Ctrl+Break that ServiceEvents would end on.
  hookStops = statementHook ? statementHook(p) : nullptr;
  if (settings.maxSteps != 0) hookStops = nullptr;  // a batch that ends early would miscount the steps
  if (traceOut || (statementHook && !hookStops)) {
    if (traceOut) TraceStatement(p);
    interval = 1;
    if (--traceEvents <= 0) {
      traceEvents = kEventInterval;
      ServiceEvents();
    }
  } else {
    ServiceEvents();
  }
  if (settings.speed != 0) interval = Paced(interval);
  if (settings.maxSteps == 0) return interval;
  if (stepsLeft <= 0) StepLimitReached();
  int n = stepsLeft < interval ? int(stepsLeft) : interval;
  stepsLeft -= n;
  return n;
}

// The decoded tables belong to one run; a run left through a protected call (tests) drops them.
struct RunTables {
  RunTables() { PrepareCodeTables(); }
  ~RunTables() { ForgetCodeTables(); }
};

}  // namespace

void SetRunSettings(RunSettings given) { settings = std::move(given); }
void SetStatementHook(const uint8_t* (*hook)(CodePos p)) { statementHook = hook; }

std::FILE* OpenTrace() {
  const std::string& file = settings.traceFile;
  if (traceOut || file.empty()) return traceOut;
  traceOut = OpenTraceFile(file, N_("trace"));
  static char buffer[1 << 16];
  std::setvbuf(traceOut, buffer, _IOFBF, sizeof buffer);
  return traceOut;
}

void InstallRunLoop() { AtProcessEnd(FlushTrace); }

void ResetRunLoop() {
  FlushTrace();
  if (traceOut == stderr)
    std::setvbuf(stderr, nullptr, _IONBF, 0);  // as the C library sets it up
  else if (traceOut)
    std::fclose(traceOut);
  traceOut = nullptr;
  traceEvents = 0;
  stepsLeft = 0;
  paceStart = paced = 0;
  statementHook = nullptr;
  hookStops = nullptr;
  settings = {};
}

void WaitForEnter() {
  if (!settings.noWait && !ConsoleInputEnded()) ConsoleReadLine();  // an ended input has no Enter to give
}

void EndOfProgram() {
  CtrlBreakWhileWaiting = nullptr;  // the wait for Enter at the end is no statement's: Ctrl+C ends the run
  ConsoleSetColour(12);
  ConsoleWriteText(Utf8ToCp866("Все!!!"));
  ConsoleLineEnd();
  WaitForEnter();
  EndProcess(0);
}

void DoPrint() {
  CodePos p = Ret[Level] + 1;
  // Only the closing end marks stop a print that has no ']' after it.
  CodePos last = CodeLen - 1;
  size_t room = p < last ? size_t(last - p) : 0;
  const char* text = reinterpret_cast<const char*>(Code + p);
  const void* close = std::memchr(text, ']', room);
  size_t n = close ? size_t(static_cast<const char*>(close) - text) : room;
  ConsoleWriteText(std::string_view(text, n));
  ConsoleLineEnd();
  p += CodePos(n);
  Ret[Level] = CodeByte(p) == ']' ? p : CodeLen - 2;
}

void RunProgram() {
  Sp = Pp = Level = 1;
  SetCodeByte(++CodeLen, kEndMark);
  Ret[1] = 1;
  static const uint8_t kStart[9] = {kLineFeed, 'P', 'R', 'O', 'G', 'R', 'A', 'M', kLineFeed};
  for (CodePos i = 1; i <= CodeLen - 9; ++i) {
    bool match = true;
    for (int k = 0; k < 9 && match; ++k) {
      uint8_t b = CodeByte(i + k);
      if (b >= 'a' && b <= 'z') b -= 32;
      match = b == kStart[k];
    }
    if (match) Ret[1] = i + 8;
  }

  RunTables tables;
  OpenTrace();
  stepsLeft = settings.maxSteps;
  for (;;) {
    CodePos p = NextLineStart(Ret[Level]);
    Ret[Level] = p;
    CurrentStatement = p;
    if (Code[p] == kEndMark) {
      if (statementHook) statementHook(p);  // a breakpoint on a label that ends the code stops here
      EndOfProgram();
    }
    // The statements up to the next periodic look run in the executor, from the decoded
    // form of each line: the statement its first byte names (LineKindAt) with its
    // expressions, decoded once.
    int n = Periodic(p);
    if (hookStops && !traceOut)
      RunLinesUntil(n, hookStops);
    else
      RunLines(n);
  }
}
