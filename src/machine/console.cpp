#include "machine/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>

#include "machine/clock.h"
#include "machine/input.h"
#include "machine/limits.h"
#include "machine/messages.h"
#include "machine/process.h"
#include "machine/real_memory.h"

ScreenModel Screen{RealMemory + kVideoText};

namespace {

constexpr int kTextEnd = 26;  // Ctrl+Z
constexpr int kCtrlD = 4;

std::unique_ptr<ConsoleRenderer> renderer;
std::unique_ptr<KeyInput> input;
std::deque<Key> queued;
int pendingScan = -1;  // scan code owed after a key without a character
uint8_t lastScan = 0;
int endedReads = 0;  // reads that found the input ended

// Where the rows are once the screen has scrolled: the screen is a window onto scrollRows
// that moves down a row at each scroll. It is copied back to the start only when it
// reaches the end, and to video memory only when something reads or writes it there.
constexpr size_t kRowBytes = 2 * kScreenCols;
uint8_t* const videoText = RealMemory + kVideoText;
uint8_t scrollRows[4 * kVideoTextBytes];

// Beep, backspace, line feed and carriage return act; every other byte prints. A sum of
// comparisons rather than a chain of tests, so that many bytes are checked at a time.
uint8_t Acts(uint8_t b) { return (b == 7) + (b == 8) + (b == 10) + (b == 13); }

// How many bytes print before the first that acts: most texts have none.
size_t PrintingBytes(std::string_view bytes) {
  uint8_t acting = 0;
  for (char b : bytes) acting |= Acts(uint8_t(b));
  if (!acting) return bytes.size();
  size_t n = 0;
  while (!Acts(uint8_t(bytes[n]))) ++n;
  return n;
}

// Cells from a pointer and the colour held apart, as a byte store could change either.
void FillCells(uint8_t* cell, std::string_view bytes, uint8_t colour) {
  for (size_t k = 0; k < bytes.size(); ++k) {
    cell[2 * k] = uint8_t(bytes[k]);
    cell[2 * k + 1] = colour;
  }
}

void BlankRow(int row) {
  static uint8_t blank[16];  // eight blank cells in the colour they were last made in
  static int blankColour = -1;
  if (uint8_t colour = Screen.colour; blankColour != colour) {
    blankColour = colour;
    for (size_t k = 0; k < sizeof blank; k += 2) {
      blank[k] = ' ';
      blank[k + 1] = colour;
    }
  }
  uint8_t eight[sizeof blank];  // held apart from the row's stores, which could reach blank
  std::memcpy(eight, blank, sizeof eight);
  uint8_t* cells = &ScreenChar(row, 0);
  for (size_t k = 0; k < kRowBytes; k += sizeof eight) std::memcpy(cells + k, eight, sizeof eight);
}

void NewRow() {
  if (++Screen.row >= kScreenRows) {
    ConsoleScrollUp();
    Screen.row = kScreenRows - 1;
  }
}

// Bytes that all print and fit before the row's end: to the renderer and the cells.
void PrintOnRow(std::string_view bytes) {
  if (renderer) renderer->WrittenText(bytes);
  FillCells(&ScreenChar(Screen.row, Screen.col), bytes, Screen.colour);
  Screen.col += int(bytes.size());
}

// Bytes that all print, as far as the row's end or beyond: a row's part at a time.
[[gnu::noinline]] void WrapPrinting(std::string_view bytes) {
  for (size_t room; bytes.size() >= (room = size_t(kScreenCols - Screen.col));) {
    PrintOnRow(bytes.substr(0, room));
    Screen.col = 0;
    NewRow();
    bytes.remove_prefix(room);
  }
  if (!bytes.empty()) PrintOnRow(bytes);
}

void WritePrinting(std::string_view bytes) {
  if (bytes.size() >= size_t(kScreenCols - Screen.col))
    WrapPrinting(bytes);
  else if (!bytes.empty())
    PrintOnRow(bytes);  // most often the row has room
}

void ReadAfterEnd() {
  if (++endedReads >= kEndedInputReads) FatalMessage(kExitNoInput, _("standard input ended; the program kept reading"));
}

// Typed line editing: echo, Backspace, Enter. In a source text Ctrl+Z shows as ^Z and stays
// in the line, and Ctrl+D on an empty line ends the text at once (false).
bool EditLine(std::string& line, bool text) {
  for (;;) {
    int code = ConsoleReadKey();
    if (code == 0) {
      ConsoleReadKey();  // the scan code of a key without a character: no part of a line
      continue;
    }
    if (code == 13) break;
    if (code == kTextEnd && ConsoleInputEnded()) break;
    if (text && code == kCtrlD && line.empty()) return false;
    if (code == 8) {
      if (!line.empty()) {
        ConsoleWriteText(text && line.back() == kTextEnd ? "\b\b  \b\b" : "\b \b");
        line.pop_back();
      }
      continue;
    }
    if (line.size() < size_t(kTextMax)) {
      line += char(code);
      if (text && code == kTextEnd)
        ConsoleWriteText("^Z");
      else
        ConsoleWrite(uint8_t(code));
    }
  }
  ConsoleLineEnd();
  return true;
}

}  // namespace

void ConsoleAttach(std::unique_ptr<ConsoleRenderer> r, std::unique_ptr<KeyInput> in) {
  renderer = std::move(r);
  input = std::move(in);
  endedReads = 0;
}

void ResetConsole() {
  ConsoleAttach(nullptr, nullptr);
  queued.clear();
  pendingScan = -1;
  lastScan = 0;
  Screen.col = Screen.row = 0;
  Screen.colour = 7;
  Screen.cursorShape = kCursorShapeUnderline;
}

ConsoleRenderer* ConsoleRendererNow() { return renderer.get(); }

void ConsoleShutdown() {
  if (renderer) {
    renderer->Refresh();
    renderer->Shutdown();
  }
  if (input) input->Shutdown();
}

void ConsoleClear() {
  for (int r = 0; r < kScreenRows; ++r) BlankRow(r);
  Screen.col = Screen.row = 0;
  if (renderer) renderer->Cleared();
}

void ConsoleSetColour(int colour) {
  colour &= 0xFF;
  Screen.colour = colour < 16 ? uint8_t(colour) : uint8_t((colour % 16) | 0x80);
  if (renderer) renderer->ColourSet(Screen.colour);
}

void ConsoleGotoXY(int col, int row) {
  if (col < 1 || col > kScreenCols || row < 1 || row > kScreenRows) return;
  Screen.col = col - 1;
  Screen.row = row - 1;
  if (renderer) renderer->CursorPlaced();
}

void ConsoleWrite(uint8_t byte) {
  if (renderer) renderer->Written(byte);
  switch (byte) {
    case 7: break;  // the renderer beeps
    case 8:
      if (Screen.col > 0) --Screen.col;
      break;
    case 13: Screen.col = 0; break;
    case 10: NewRow(); break;
    default:
      ScreenChar(Screen.row, Screen.col) = byte;
      ScreenAttr(Screen.row, Screen.col) = Screen.colour;
      if (++Screen.col >= kScreenCols) {
        Screen.col = 0;
        NewRow();
      }
  }
}

void ConsoleWriteText(std::string_view bytes) {
  while (!bytes.empty()) {
    // The part of the row that prints at once, then the byte that acts; looked for a row
    // at a time, so that a text full of bytes that act costs a row's check for each.
    std::string_view row = bytes.substr(0, size_t(kScreenCols - Screen.col));
    size_t n = PrintingBytes(row);
    WritePrinting(row.substr(0, n));
    if (n < row.size()) ConsoleWrite(uint8_t(bytes[n++]));
    bytes.remove_prefix(n);
  }
}

namespace {

// Signed decimal digits, written backwards from the end of digits, two at a time.
std::string_view NumberText(int32_t value, char (&digits)[12]) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  char* p = std::end(digits);
  for (; u >= 100; u /= 100) std::memcpy(p -= 2, kPairs + 2 * (u % 100), 2);
  if (u >= 10)
    std::memcpy(p -= 2, kPairs + 2 * u, 2);
  else
    *--p = char('0' + u);
  if (value < 0) *--p = '-';
  return std::string_view(p, size_t(std::end(digits) - p));
}

}  // namespace

void ConsoleWriteNumberLine(int32_t value) {
  char digits[12];
  std::string_view text = NumberText(value, digits);
  if (text.size() >= size_t(kScreenCols - Screen.col)) {  // it reaches the row's end
    WrapPrinting(text);
    return ConsoleLineEnd();
  }
  if (renderer) renderer->WrittenNumberLine(text);
  // A few cells, each in one store (FillCells is made for long texts).
  uint8_t* cell = &ScreenChar(Screen.row, Screen.col);
  for (size_t k = 0; k < text.size(); ++k) {
    const uint8_t pair[2] = {uint8_t(text[k]), Screen.colour};
    std::memcpy(cell + 2 * k, pair, 2);
  }
  Screen.col = 0;
  NewRow();
}

void ConsoleLineEnd() {
  if (renderer) renderer->LineEnded();
  Screen.col = 0;
  NewRow();
}

void ConsoleScrollUp() {
  if (Screen.cells == videoText || Screen.cells + kVideoTextBytes + kRowBytes > std::end(scrollRows)) {
    std::memmove(scrollRows, Screen.cells + kRowBytes, kVideoTextBytes - kRowBytes);
    Screen.cells = scrollRows;
  } else {
    Screen.cells += kRowBytes;
  }
  BlankRow(kScreenRows - 1);
  if (renderer) renderer->Touched();
}

void ConsoleScreenToVideoMemory() {
  if (Screen.cells == videoText) return;
  std::memcpy(videoText, Screen.cells, kVideoTextBytes);
  Screen.cells = videoText;
}

void ConsoleTouched() {
  if (renderer) renderer->Touched();
}

void ConsoleRefresh() {
  if (renderer) renderer->Refresh();
}

void ConsolePushKey(Key key) {
  queued.push_back(key);
  lastScan = key.scan;
}

bool ConsolePeekKey(Key& key) {
  if (queued.empty() && input) {
    Key k;
    if (input->Poll(k, 0)) ConsolePushKey(k);
  }
  if (queued.empty()) return false;
  key = queued.front();
  return true;
}

// Keys can still come from another host (an open graphics window) after the terminal's input has ended.
bool ConsoleInputEnded() { return queued.empty() && (!input || input->Ended()) && !InputHostPresent(); }

Key ConsoleWaitKey() {
  ConsoleRefresh();
  for (bool waiting = false;; waiting = true) {
    if (!queued.empty()) {
      Key k = queued.front();
      queued.pop_front();
      return k;
    }
    if (ConsoleInputEnded()) {
      ReadAfterEnd();
      return Key{kTextEnd, 0};
    }
    Key k;
    // A key that is there at once is no wait (a program reading piped input stays fast).
    if (input && !input->Ended() && input->Poll(k, waiting ? 10 : 0)) {
      lastScan = k.scan;
      return k;
    }
    if (!waiting) {
      BeforeWaiting();
      continue;
    }
    if (!input || input->Ended()) ClockSleep(10);
    ServiceEvents();
  }
}

int ConsoleReadKey() {
  if (pendingScan >= 0) {
    int scan = pendingScan;
    pendingScan = -1;
    return scan;
  }
  Key k = ConsoleWaitKey();
  if (k.code == 0) pendingScan = k.scan;
  return k.code;
}

std::string ConsoleReadLine() {
  ConsoleRefresh();
  BeforeWaiting();
  if (input && input->WholeLines() && queued.empty()) {
    if (input->Ended()) ReadAfterEnd();
    // As typed, a line keeps its first bytes; the rest of it is passed over.
    std::string line = input->ReadWholeLine();
    if (line.size() > size_t(kTextMax)) line.resize(kTextMax);
    return line;
  }
  std::string line;
  EditLine(line, false);
  return line;
}

bool ConsoleTextIsTyped() { return !(input && input->WholeLines() && queued.empty()); }

void ConsoleHint(const std::string& utf8) {
  ConsoleRefresh();  // a stream's text before the line on stderr
  if (renderer && renderer->Note(utf8, true)) return;
  if (!utf8.empty() && isatty(STDERR_FILENO)) std::fprintf(stderr, "%s\n", utf8.c_str());
}

std::string ConsoleReadText(bool& typed) {
  ConsoleRefresh();
  BeforeWaiting();
  typed = ConsoleTextIsTyped();
  if (!typed) return input->ReadText();
  if (input) input->TypeCtrlZ(true);
  std::string text;
  for (;;) {
    std::string line;
    bool more = EditLine(line, true);
    size_t end = line.find(char(kTextEnd));
    text += line.substr(0, end);
    if (!more || end != std::string::npos || ConsoleInputEnded()) break;
    text += "\r\n";
  }
  if (input) input->TypeCtrlZ(false);
  return text;
}

uint8_t ConsoleLastScan() { return lastScan; }
