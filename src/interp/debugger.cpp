#include "interp/debugger.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <sstream>

#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/run_loop.h"
#include "interp/stacks.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"

namespace {

// How the run goes on from a stop.
enum class Mode {
  Stop,      // stop before the next statement
  Step,      // stop after stepsToGo statements
  Next,      // stop once the call depth is back at depthAt or below
  Finish,    // stop once the call depth is below depthAt
  Continue,  // stop only at a breakpoint, a watch or Ctrl+Break
  Detached,  // no more commands: run to the end
};

struct Breakpoint {
  int number;
  CodePos at;       // the line's first byte
  CodePos arrival;  // a line that does nothing: the line a jump or call to it goes on with
  bool once;        // `until`: gone at its first stop
};
struct Watch {
  int number;
  int32_t first, last;
  std::vector<Value> values;  // as last seen
  bool stops;                 // false: `display`, shown only
};

constexpr size_t kHistory = 16;  // statements kept for the full-screen view

struct Debugger {
  std::unique_ptr<DebugFront> front;
  Mode mode = Mode::Stop;
  int64_t stepsToGo = 0;
  size_t depthAt = 0;
  CodePos position = 0;  // the line a stop names: about to run, or failing
  CodePos before = 0;    // the statement looked at last (between breakpoints, not every one is)
  int nextNumber = 1;
  std::vector<Breakpoint> breakpoints;
  std::vector<Watch> watches;
  std::deque<CodePos> history;
  bool resume = false;  // set by a command that lets the program go on
  // By code position: the lines a run between breakpoints stops before, to be looked at.
  std::vector<uint8_t> stops;
};
std::unique_ptr<Debugger> debugger;

void Say(const std::string& line) { debugger->front->Answer(line); }

bool IsStatementByte(uint8_t b) {
  return b == '$' || b == 'P' || b == 'p' || b == 'M' || b == 'm' || b == '[' || b == '#' || b == '*' || b == '?' ||
         b == '~';
}

std::string Number(int64_t v) { return std::to_string(v); }

Value CellValue(int32_t a) { return ReadCell(a); }  // memory cells only: no port is read

std::string Stopped(CodePos p) { return "stopped at " + DebugPlace(p) + ": " + StatementText(p); }

// The frame whose current position is Ret[i]: the index of its caller's return entry
// (0: none, the main program's frame), and that of its first saved pair (0: none). A
// frame has its caller's entry just below its position, or a save marker -c there with
// c pairs below it and the caller's entry below them.
int CallerEntry(int i, int& pairs) {
  pairs = 0;
  if (i <= 1) return 0;
  int32_t below = Ret[i - 1];
  if (below > 0) return i - 1;
  int64_t caller = std::max<int64_t>(0, i - 2 * -int64_t(below) - 2);
  if (below < 0) pairs = int(caller) + 1;
  return int(caller);
}

// How many calls deep the program is: its frames but the main program's.
size_t CallDepth() {
  size_t depth = 0;
  int pairs;
  for (int i = std::clamp(Level, 1, kRetSize); (i = CallerEntry(i, pairs)) >= 1;) ++depth;
  return depth;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ParseInt(const std::string& text, int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end || v < -1000000000 || v > 1000000000) return false;
  out = v;
  return true;
}

// A label line's first byte by its name (case-folded as labels are), or 0.
CodePos FindLabel(const std::string& name) {
  std::string wanted = FoldCase(Utf8ToCp866(name));
  for (CodePos p = 1; p < CodeLen; ++p) {
    if (Code[p] != kLineFeed || Code[p + 1] != '{') continue;
    CodePos q = p + 2;
    std::string text;
    while (q <= CodeLen && Code[q] != '}' && Code[q] != kLineFeed) text += char(Code[q++]);
    if (Code[q] == '}' && FoldCase(text) == wanted) return p + 1;
  }
  return 0;
}

// LOC (file:line, line, {label}) to the first byte of a stored line; false with why.
bool Locate(const std::string& loc, CodePos& at, std::string& why) {
  if (loc.size() >= 2 && loc.front() == '{' && loc.back() == '}') {
    at = FindLabel(loc.substr(1, loc.size() - 2));
    if (!at) why = Format(_("no label %s"), loc.c_str());
    return at != 0;
  }
  std::string file = MainSourceFile();
  std::string lineText = loc;
  if (size_t colon = loc.rfind(':'); colon != std::string::npos) {
    file = loc.substr(0, colon);
    lineText = loc.substr(colon + 1);
  }
  int64_t line;
  if (!ParseInt(lineText, line) || line < 1) {
    why = Format(_("not a place: '%s' (FILE:LINE, LINE or {label})"), loc.c_str());
    return false;
  }
  int found;
  if (!FindStoredLine(file, 1, at, found)) {
    why = Format(_("no file %s in the program"), file.c_str());
    return false;
  }
  if (!FindStoredLine(file, int(line), at, found)) {
    why = Format(_("no statement in %s at line %s or after it"), file.c_str(), lineText.c_str());
    return false;
  }
  return true;
}

// In place: the executor's loop may hold the table while a stop in a wait changes it.
void MarkStops() {
  auto& stops = debugger->stops;
  stops.resize(size_t(CodeLen + kCodeSlack + 2));
  std::fill(stops.begin(), stops.end(), 0);
  for (const auto& b : debugger->breakpoints) {
    stops[size_t(b.at)] = 1;
    if (b.arrival) stops[size_t(b.arrival)] = 1;
  }
}

Breakpoint* BreakpointAt(CodePos p, bool arrived) {
  for (auto& b : debugger->breakpoints)
    if (b.at == p || (arrived && b.arrival == p)) return &b;
  return nullptr;
}

void AddBreakpoint(CodePos at, bool once) {
  CodePos arrival = 0;
  if (!IsStatementByte(Code[at])) {
    arrival = NextLineStart(LineEndFrom(at));
  }
  int number = debugger->nextNumber++;
  debugger->breakpoints.push_back({number, at, arrival, once});
  MarkStops();
  if (!once) Say("breakpoint " + Number(number) + " at " + DebugPlace(at));
}

std::string WatchText(int number, int32_t first, int32_t last, bool stops) {
  std::string cells = first == last ? "cell " + Number(first) : "cells " + Number(first) + " to " + Number(last);
  return (stops ? "watch " : "display ") + Number(number) + " on " + cells;
}

// The cells A [B] of a command; false (and an answer) when they are not memory cells.
bool CellRange(const std::vector<std::string>& w, int32_t& first, int32_t& last) {
  int64_t a = 0, b = 0;
  if (w.size() < 2 || w.size() > 3 || !ParseInt(w[1], a) || (w.size() == 3 && !ParseInt(w[2], b))) {
    Say("error: " + Format(_("%s needs a cell or two: %s A [B]"), w[0].c_str(), w[0].c_str()));
    return false;
  }
  if (w.size() == 2) b = a;
  if (b < a) {
    Say("error: " +
        Format(_("%s %lld %lld: the second cell is below the first"), w[0].c_str(), (long long)a, (long long)b));
    return false;
  }
  if (a < kFirstMemCell || b > kMemCells) {
    Say("error: " + Format(_("%lld is not a data cell: they are %d to %d (1 and 2 are the console's ports)"),
                           (long long)(a < kFirstMemCell ? a : b), int(kFirstMemCell), int(kMemCells)));
    return false;
  }
  first = int32_t(a);
  last = int32_t(b);
  return true;
}

void ListAround(CodePos at) {
  SourcePlace place;
  if (!LocateCode(at, place)) {
    Say("error: " + Format(_("no source line holds %s"), DebugPlace(at).c_str()));
    return;
  }
  for (int line = std::max(1, place.line - 5); line <= place.line + 5; ++line) {
    CodePos p;
    int found;
    if (FindStoredLine(place.file, line, p, found) && found == line)
      Say("line " + place.file + ":" + Number(line) + ": " + StatementText(p));
  }
}

void Resume(Mode mode) {
  // A run between breakpoints is not looked at statement by statement: the list of the
  // statements run starts again after it.
  if (mode == Mode::Continue) debugger->history.clear();
  debugger->mode = mode;
  debugger->resume = true;
}

// As the commands at a stop left it: a run that looks only before the lines in stops (and
// every few thousand statements), not at every statement as a step or a watch does.
bool BetweenBreakpoints() {
  const auto& ws = debugger->watches;
  return debugger->mode == Mode::Continue && std::none_of(ws.begin(), ws.end(), [](const Watch& w) { return w.stops; });
}

// Waits on the front for commands until one lets the program go on.
// why: what the stop follows from, said before it; after: what is said after it.
void StopHere(const std::vector<std::string>& why, CodePos shown, const std::string& after = {}) {
  auto& bs = debugger->breakpoints;  // an `until` that another stop came before is done with too
  bs.erase(std::remove_if(bs.begin(), bs.end(), [](const Breakpoint& b) { return b.once; }), bs.end());
  MarkStops();
  for (const auto& line : why) Say(line);
  Say(Stopped(shown));
  if (!after.empty()) Say(after);
  std::string command;
  for (;;) {
    if (BreakPending) EndByPendingSignal();        // Ctrl+C while stopped (a second one) ends the run
    if (!debugger->front->NextCommand(command)) {  // the rest of the run as without a debugger
      debugger->mode = Mode::Detached;
      SetStatementHook(nullptr);
      BeforeStatementError = nullptr;
      CtrlBreakWhileWaiting = nullptr;
      return;
    }
    if (DebugCommand(command)) return;
  }
}

// Between breakpoints (no watch, no step) the run is looked at only before the lines
// marked in stops, and every few thousand statements for Ctrl+Break.
const uint8_t* BeforeStatement(CodePos p) {
  Debugger& d = *debugger;
  if (d.mode == Mode::Detached) return d.stops.data();  // the last look: the hook is gone
  if (Code[p] == kEndMark) {  // no statement follows: only a label on the last line has a stop here
    if (Breakpoint* b = BreakpointAt(p, true); b && LineStartOf(d.before) != b->at) {
      d.position = b->at;
      StopHere({}, b->at);
    }
    return nullptr;
  }
  std::vector<std::string> why;
  bool stop = d.mode == Mode::Stop;
  if (BreakPending == SIGINT && !BreakRepeated) {  // twice: the run ends, as without a debugger
    BreakPending = 0;
    why.push_back("interrupted by Ctrl+Break");
    stop = true;
  }
  for (auto& w : d.watches)
    for (int32_t a = w.first; a <= w.last && w.stops; ++a) {
      Value now = CellValue(a), &seen = w.values[size_t(a - w.first)];
      if (now == seen) continue;
      why.push_back("cell " + Number(a) + " changed from " + Number(seen) + " to " + Number(now) + " at " +
                    DebugPlace(d.before) + ": " + StatementText(d.before));
      seen = now;
      stop = true;
    }
  // A line that does nothing (a label) also stops when a jump or call goes on after it,
  // and names itself: the stop comes before the label's first statement runs.
  CodePos shown = p;
  CodePos fellFrom = d.before;
  if (Breakpoint* b = BreakpointAt(p, true); b && (b->at == p || LineStartOf(fellFrom) != b->at)) {
    shown = b->at;
    stop = true;
  }
  switch (d.mode) {
    case Mode::Step: stop = stop || --d.stepsToGo <= 0; break;
    case Mode::Next: stop = stop || CallDepth() <= d.depthAt; break;
    case Mode::Finish: stop = stop || CallDepth() < d.depthAt; break;
    default: break;
  }
  if (stop) {
    d.position = shown;
    StopHere(why, shown);
  }
  d.before = p;
  d.history.push_back(p);
  if (d.history.size() > kHistory) d.history.pop_front();
  return BetweenBreakpoints() ? d.stops.data() : nullptr;
}

void BeforeError(const std::string& what) {
  Debugger& d = *debugger;
  if (d.mode == Mode::Detached) return;
  BeforeStatementError = nullptr;  // once: whatever follows takes the error
  d.position = CurrentStatement;
  StopHere({}, CurrentStatement, "failed: " + what);
}

// Ctrl+Break while a statement waits: a stop there, in the wait, which goes on after it.
void BreakWhileWaiting() {
  Debugger& d = *debugger;
  d.position = CurrentStatement;
  StopHere({"interrupted by Ctrl+Break"}, CurrentStatement);
  // A run between breakpoints may be inside the executor's loop, which looks only at the
  // lines in stops: a step or watch begun here is looked at from the next statement on.
  if (!BetweenBreakpoints()) std::fill(d.stops.begin(), d.stops.end(), 1);
}

void Ended() {
  if (debugger) Say("exited with " + Number(EndingCode()));
}

// The answers to `where`.
void SayFrames() {
  auto frames = DebugFrames();
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto& f = frames[i];
    Say("frame " + Number(int64_t(i)) + " at " + DebugPlace(f.at) + ": " + StatementText(f.at));
    for (const auto& [a, v] : f.saved) Say("saved cell " + Number(a) + " = " + Number(v));
  }
}

}  // namespace

std::string DebugValueList(const Value* first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += ' ';
    s += Number(first[i]);
  }
  return s;
}

std::string DebugPlace(CodePos p) {
  SourcePlace place;
  if (LocateCode(p, place)) return place.file + ":" + Number(place.line);
  return "@" + Number(p);
}

CodePos DebugPosition() { return debugger ? debugger->position : 0; }

std::vector<DebugFrame> DebugFrames() {
  std::vector<DebugFrame> frames;
  CodePos at = DebugPosition();
  for (int i = std::clamp(Level, 1, kRetSize), caller, pairs;; i = caller) {
    caller = CallerEntry(i, pairs);
    DebugFrame f{at, {}};
    for (int j = pairs; j > 0 && j + 1 <= i - 2; j += 2) f.saved.emplace_back(Value(Ret[j]), Value(Ret[j + 1]));
    frames.push_back(std::move(f));
    if (caller < 1) break;
    at = Ret[caller];
  }
  return frames;
}

std::vector<DebugMark> DebugMarks() {
  std::vector<DebugMark> marks;
  if (!debugger) return marks;
  for (const auto& b : debugger->breakpoints)
    if (!b.once) marks.push_back({b.number, b.at, 0, 0});
  for (const auto& w : debugger->watches) marks.push_back({w.number, 0, w.first, w.last, w.stops});
  std::sort(marks.begin(), marks.end(), [](const DebugMark& a, const DebugMark& b) { return a.number < b.number; });
  return marks;
}

std::vector<CodePos> DebugHistory() {
  if (!debugger) return {};
  return {debugger->history.begin(), debugger->history.end()};
}

bool DebugEvaluate(const std::string& expression, std::vector<Value>& values, std::string& why) {
  // The text goes past the program and the slack its scans may read, and ends with two end
  // marks: while it runs, the image ends there, and then the program's image is as it was.
  const std::string text = Utf8ToCp866(expression);
  const CodePos at = CodeLen + kCodeSlack + 1;
  const CodePos endMark = at + CodePos(text.size());
  if (endMark + 1 > kCodeSize) {
    why = Format(TranslatedPlural("no room past the program for an expression of %zu byte",
                                  "no room past the program for an expression of %zu bytes", text.size()),
                 text.size());
    return false;
  }
  const std::string bytesThere(reinterpret_cast<const char*>(Code + at), size_t(endMark + 2 - at));
  const CodePos codeLen = CodeLen;
  std::copy(text.begin(), text.end(), Code + at);
  Code[endMark] = Code[endMark + 1] = kEndMark;
  CodeLen = endMark + 1;
  // What running an expression may change, put back afterwards: the stacks (whole, the
  // cells above the top too), the random generator (a draw shows what the program draws
  // next), the running statement a failure names. Cells are only read, the ports refused.
  Value stack[std::size(Stack)], params[std::size(PStack)];
  std::copy(std::begin(Stack), std::end(Stack), stack);
  std::copy(std::begin(PStack), std::end(PStack), params);
  const int sp = Sp, pp = Pp;
  const CodePos statement = CurrentStatement;
  const uint64_t random = RandomState();
  auto beforeError = BeforeStatementError;
  BeforeStatementError = nullptr;  // print's failure is its answer, not a stop
  RefusePortReads(true);
  // Decoded apart from the pools, which a statement stopped in a wait may still be running.
  std::vector<DecodedOp> ops;
  Failure failure;
  bool ran = ProtectedCall(
      [&] {
        DecodeExpressionApart(at, ops);
        Stack[1] = 0;
        RunExpression(ops.data(), 1);
        values.assign(Stack + 1, Stack + 1 + std::max(Sp, 0));
      },
      failure);
  RefusePortReads(false);
  BeforeStatementError = beforeError;
  SetRandomState(random);
  CurrentStatement = statement;
  Sp = sp;
  Pp = pp;
  std::copy(std::begin(stack), std::end(stack), Stack);
  std::copy(std::begin(params), std::end(params), PStack);
  CodeLen = codeLen;
  std::copy(bytesThere.begin(), bytesThere.end(), Code + at);
  if (!ran) why = failure.what;
  return ran;
}

namespace {

// A command as typed: its words, and the text after its first word (print's expression).
struct Call {
  std::vector<std::string> w;
  std::string rest;
};

// The commands, the one list that the parser and help read: the name and its short forms,
// the arguments as help shows them, what it does in one line, and its work.
struct CommandRow {
  const char* names;      // blank-separated, the name first
  const char* arguments;  // its placeholders marked for translation
  const char* help;       // marked for translation
  void (*run)(const Call& call);
};
extern const CommandRow kCommands[];
extern const size_t kCommandCount;

std::string NameOf(const CommandRow& row) { return Words(row.names)[0]; }
std::string Usage(const CommandRow& row) {
  return NameOf(row) + (*row.arguments ? std::string(" ") + Translated(row.arguments) : "");
}
const CommandRow* FindCommand(const std::string& word) {
  for (size_t i = 0; i < kCommandCount; ++i)
    for (const auto& name : Words(kCommands[i].names))
      if (name == word) return &kCommands[i];
  return nullptr;
}
const CommandRow& Row(const char* name) { return *FindCommand(name); }

void SayHelp(const CommandRow& row) {
  auto names = Words(row.names);
  std::string also;
  for (size_t i = 1; i < names.size(); ++i) also += (i == 1 ? "" : ", ") + names[i];
  // TRANSLATORS: the short forms of a debugger command, as "(also b)".
  Say("command " + Usage(row) + (also.empty() ? "" : Format(_(" (also %s)"), also.c_str())) + ": " +
      Translated(row.help));
}

void Help(const Call& call) {
  if (call.w.size() == 1) {
    for (size_t i = 0; i < kCommandCount; ++i) SayHelp(kCommands[i]);
  } else if (call.w.size() > 2) {
    Say("error: " + Format(_("help takes one command: %s"), Usage(Row("help")).c_str()));
  } else if (const CommandRow* row = FindCommand(call.w[1])) {
    SayHelp(*row);
  } else {
    Say("error: " + Format(_("no command '%s': help lists them"), call.w[1].c_str()));
  }
}

void StepBy(const Call& call) {
  int64_t n = 1;
  if (call.w.size() > 1 && (!ParseInt(call.w[1], n) || n < 1)) {
    Say("error: " + Format(_("step takes a count of statements: %s"), Usage(Row("step")).c_str()));
    return;
  }
  debugger->stepsToGo = n;
  Resume(Mode::Step);
}

void FinishCall(const Call&) {
  debugger->depthAt = CallDepth();
  if (debugger->depthAt == 0)
    Say(std::string("error: ") + _("finish: the main program has no caller to return to"));
  else
    Resume(Mode::Finish);
}

// break and until: a breakpoint at the place the command names.
// needs: the command's forms, marked for translation.
void PlaceBreakpoint(const Call& call, bool once, const char* needs) {
  CodePos at;
  std::string why;
  if (call.w.size() != 2)
    Say("error: " + Format(_("%s needs a place: %s"), call.w[0].c_str(), Translated(needs)));
  else if (!Locate(call.w[1], at, why))
    Say("error: " + why);
  else if (once) {
    AddBreakpoint(at, true);
    Resume(Mode::Continue);
  } else {
    AddBreakpoint(at, false);
  }
}

void DeleteMark(const Call& call) {
  auto& bs = debugger->breakpoints;
  auto& ws = debugger->watches;
  bool done = false;
  int64_t n;
  if (call.w.size() == 2 && ParseInt(call.w[1], n)) {
    auto b = std::find_if(bs.begin(), bs.end(), [&](const Breakpoint& x) { return x.number == n && !x.once; });
    auto v = std::find_if(ws.begin(), ws.end(), [&](const Watch& x) { return x.number == n; });
    if (b != bs.end()) bs.erase(b), done = true, MarkStops();
    if (v != ws.end()) ws.erase(v), done = true;
  }
  Say(done                ? "deleted " + call.w[1]
      : call.w.size() > 1 ? "error: " + Format(_("no breakpoint or watch %s"), call.w[1].c_str())
                          : std::string("error: ") + _("no breakpoint or watch given"));
}

void AddWatch(const Call& call, bool stops) {
  int32_t first, last;
  if (!CellRange(call.w, first, last)) return;
  Watch watch{debugger->nextNumber++, first, last, {}, stops};
  for (int32_t a = first; a <= last; ++a) watch.values.push_back(CellValue(a));
  debugger->watches.push_back(watch);
  Say(WatchText(watch.number, first, last, watch.stops));
}

void SayCells(const Call& call) {
  int32_t first, last;
  if (CellRange(call.w, first, last))
    for (int32_t a = first; a <= last; ++a) Say("cell " + Number(a) + " = " + Number(CellValue(a)));
}

void SayValue(const Call& call) {
  std::vector<Value> values;
  std::string why;
  if (DebugEvaluate(call.rest, values, why))
    Say("value" + DebugValueList(values.data(), int(values.size())));
  else
    Say("error: " + why);
}

void SayStacks(const Call&) {
  int sp = std::clamp(Sp, 0, kStackSize), pp = std::clamp(Pp, 0, kPStackSize);
  Say("stack Sp=" + Number(Sp) + ":" + DebugValueList(Stack + 1, sp));
  Say("params Pp=" + Number(Pp) + ":" + DebugValueList(PStack + 2, std::max(pp - 1, 0)));
  Say("level " + Number(Level));
}

void SayLines(const Call& call) {
  CodePos at;
  std::string why;
  if (call.w.size() == 1)
    ListAround(debugger->position);
  else if (Locate(call.w[1], at, why))
    ListAround(at);
  else
    Say("error: " + why);
}

void SayMarks(const Call& call) {
  if (call.w.size() != 2 || call.w[1] != "breakpoints") {
    Say("error: " + Format(_("info shows the breakpoints: %s"), Usage(Row("info")).c_str()));
    return;
  }
  auto marks = DebugMarks();
  if (marks.empty()) Say("no breakpoints");
  for (const auto& m : marks)
    if (m.at)
      Say("breakpoint " + Number(m.number) + " at " + DebugPlace(m.at));
    else
      Say(WatchText(m.number, m.first, m.last, m.stops));
}

const CommandRow kCommands[] = {
    // TRANSLATORS: the placeholders (LOC, EXPR, COMMAND) are the words the help texts use.
    {"break b", N_("LOC"), N_("stop at LOC (FILE:LINE, LINE or {label}) each time the run comes to it"),
     [](const Call& c) { PlaceBreakpoint(c, false, N_("break FILE:LINE, break LINE or break {label}")); }},
    {"delete d", "N", N_("remove breakpoint, watch or display N"), DeleteMark},
    {"continue c run", "", N_("run until a breakpoint, a watch, a run-time error or Ctrl+C"),
     [](const Call&) { Resume(Mode::Continue); }},
    {"step s", "[N]", N_("run N statements (1 if not given), into calls"), StepBy},
    {"next n", "", N_("run one statement, a call with all it calls"),
     [](const Call&) {
       debugger->depthAt = CallDepth();
       Resume(Mode::Next);
     }},
    {"finish", "", N_("run until the current procedure returns"), FinishCall},
    {"until u", N_("LOC"), N_("run to LOC and stop there once"),
     [](const Call& c) { PlaceBreakpoint(c, true, N_("until LOC")); }},
    {"watch", "A [B]", N_("stop when one of the cells A to B changes"), [](const Call& c) { AddWatch(c, true); }},
    {"display", "A [B]", N_("show the cells A to B in the full-screen view, without stopping"),
     [](const Call& c) { AddWatch(c, false); }},
    {"cells", "A [B]", N_("the values of the data cells A to B"), SayCells},
    {"print p", N_("EXPR"), N_("evaluate EXPR on the current stacks, changing nothing"), SayValue},
    {"stack", "", N_("the evaluation stack, the parameter stack and Level"), SayStacks},
    {"where bt", "", N_("the call chain, innermost first, with each frame's saved cells"),
     [](const Call&) { SayFrames(); }},
    {"list l", N_("[LOC]"), N_("the stored lines around LOC (default: where the program stopped)"), SayLines},
    {"info", "breakpoints", N_("the breakpoints, watches and displays"), SayMarks},
    {"quit q", "", N_("end the run as Ctrl+C does (exit status 255)"), [](const Call&) { EndProcess(kExitCtrlBreak); }},
    {"help h", N_("[COMMAND]"), N_("the commands, or what one of them does"), Help},
};
const size_t kCommandCount = std::size(kCommands);

}  // namespace

bool DebugCommand(const std::string& command) {
  debugger->resume = false;
  Call call{Words(command), {}};
  if (call.w.empty() || call.w[0][0] == '#') return false;
  const CommandRow* row = FindCommand(call.w[0]);
  if (!row) {
    Say("error: " + Format(_("unknown command '%s': help lists the commands"), call.w[0].c_str()));
    return false;
  }
  call.rest = command.substr(command.find(call.w[0]) + call.w[0].size());
  row->run(call);
  if (debugger->resume) debugger->front->Resuming();
  return debugger->resume;
}

void StartDebugger(std::unique_ptr<DebugFront> front) {
  ResetDebugger();
  debugger = std::make_unique<Debugger>();
  debugger->front = std::move(front);
  MarkStops();
  SetStatementHook(BeforeStatement);
  BeforeStatementError = BeforeError;
  CtrlBreakWhileWaiting = BreakWhileWaiting;
}

void InstallDebugger() { AtProcessEnd(Ended); }

void ResetDebugger() {
  debugger.reset();
  SetStatementHook(nullptr);
  BeforeStatementError = nullptr;
  CtrlBreakWhileWaiting = nullptr;
}
