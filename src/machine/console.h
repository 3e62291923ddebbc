// The colour text console: one 80x25 screen model (stored in text video memory at
// B800:0000) that renderers show, plus the keyboard.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/limits.h"

inline constexpr uint16_t kCursorShapeUnderline = 0x0607;

struct ScreenModel {
  // kScreenRows * kScreenCols pairs: character, attribute. In text video memory, or once
  // the screen has scrolled, in the console's own rows (ConsoleScreenToVideoMemory).
  uint8_t* cells;
  int col = 0;  // cursor, 0-based
  int row = 0;
  uint8_t colour = 7;  // current attribute: foreground 0..15, bit 7 blinking; background black
  // The cursor's scan lines as INT 10h 01h sets them: start (bit 5 hides the cursor) in the
  // high byte, end in the low byte, in the 8-line cell the BIOS speaks of.
  uint16_t cursorShape = kCursorShapeUnderline;
};
extern ScreenModel Screen;

inline uint8_t& ScreenChar(int row, int col) { return Screen.cells[2 * (row * kScreenCols + col)]; }
inline uint8_t& ScreenAttr(int row, int col) { return Screen.cells[2 * (row * kScreenCols + col) + 1]; }
// Scrolling moves where the rows are rather than the rows, so video memory holds the
// screen only after this: whatever reads or writes video memory other than through
// Screen.cells calls it first.
void ConsoleScreenToVideoMemory();

// A key as the PC keyboard gives it: a character code, or 0 and a scan code.
struct Key {
  uint8_t code = 0;
  uint8_t scan = 0;
};

// What shows the screen model: the terminal, a byte stream, or nothing (tests).
class ConsoleRenderer {
 public:
  virtual ~ConsoleRenderer() = default;
  // One byte was written at the cursor (before the model moved the cursor).
  virtual void Written(uint8_t byte) = 0;
  // Bytes written from the cursor on: at least one, all on its row and none of them 7, 8,
  // 10 or 13 (before the model moved the cursor). The print statement's text in one call.
  virtual void WrittenText(std::string_view bytes) {
    for (char b : bytes) Written(uint8_t(b));
  }
  // Bytes 13 and 10 written: a line end.
  virtual void LineEnded() {
    Written(13);
    Written(10);
  }
  // The number port: a number's text (a minus sign and digits, all on the row), then a
  // line end.
  virtual void WrittenNumberLine(std::string_view text) {
    WrittenText(text);
    LineEnded();
  }
  virtual void Cleared() {}
  virtual void ColourSet(uint8_t) {}
  virtual void CursorPlaced() {}
  // The model changed behind the renderer's back (video memory, scrolling by a service).
  virtual void Touched() {}
  // Bring what the user sees up to date; called before waits and at exit, and now and then.
  virtual void Refresh() {}
  // Give the terminal back; what was shown stays readable.
  virtual void Shutdown() {}
  // True while it draws over the whole terminal, where a line on stderr would not stay.
  virtual bool HoldsTerminal() const { return false; }
  // A note for the user shown over the screen, outside the model (the full-screen view):
  // for a few seconds, or with `lasting` until the next note; an empty one takes it away.
  // False when the renderer shows none.
  virtual bool Note(std::string_view /*utf8*/, bool /*lasting*/) { return false; }
};

// Where keys and lines come from.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // A key, waiting at most timeoutMs milliseconds (0: do not wait). False when none came.
  virtual bool Poll(Key& key, int timeoutMs) = 0;
  // True when lines arrive whole (a pipe or file), to be read with ReadWholeLine.
  virtual bool WholeLines() const { return false; }
  // The next line without its end; at the end of input an empty line.
  virtual std::string ReadWholeLine() { return {}; }
  // For whole lines: the bytes as they come, up to byte 26 (taken, not returned) or the end
  // of input; what follows stays for later reads.
  virtual std::string ReadText() { return {}; }
  // While on, Ctrl+Z types byte 26 instead of suspending the process (a terminal).
  virtual void TypeCtrlZ(bool) {}
  // True once the input has ended for good.
  virtual bool Ended() const { return false; }
  virtual void Shutdown() {}
};

void ConsoleAttach(std::unique_ptr<ConsoleRenderer> renderer, std::unique_ptr<KeyInput> input);
// As at the start of the process: no renderer or input, no key queued or owed, the cursor
// at the top left in colour 7. The screen's cells are video memory's (ResetRealMemory).
void ResetConsole();
ConsoleRenderer* ConsoleRendererNow();
void ConsoleShutdown();

void ConsoleClear();
void ConsoleSetColour(int colour);     // 16 or more: value mod 16, blinking
void ConsoleGotoXY(int col, int row);  // 1-based; off screen leaves the cursor
void ConsoleWrite(uint8_t byte);
void ConsoleWriteText(std::string_view bytes);
void ConsoleWriteNumberLine(int32_t value);  // signed decimal digits, then a line end
void ConsoleLineEnd();                       // bytes 13 and 10
void ConsoleScrollUp();                      // the whole screen up one row
void ConsoleTouched();                       // the model changed through video memory
void ConsoleRefresh();                       // bring the renderer up to date now

// Keys from elsewhere (the graphics window) join the same queue.
void ConsolePushKey(Key key);
// A key if one is waiting, without consuming it (BIOS keyboard status).
bool ConsolePeekKey(Key& key);
// Read key: 0..255 without echo; a key without a character gives 0, then its scan code.
int ConsoleReadKey();
// Read a key as the BIOS gives it (code and scan code together), waiting.
Key ConsoleWaitKey();
// Read line: echoed in the current colour, Backspace and Enter; yields the typed bytes.
std::string ConsoleReadLine();
// The source text that standard input holds, up to byte 26 or the end of input; the rest
// stays for the program. From a pipe or file the bytes as they are (typed false). From the
// keyboard (typed true, code page 866) lines as read line takes them, each ended by CR LF,
// up to the line that holds Ctrl+Z (shown as ^Z; the text ends before it) or Ctrl+D on an
// empty line.
std::string ConsoleReadText(bool& typed);
// True when ConsoleReadText will read the text typed at the keyboard (and echo it).
bool ConsoleTextIsTyped();
// A hint for the one at the keyboard, never part of the screen (nor of a stream's output):
// over the full-screen view until the next hint (an empty one takes it away), else a line
// on stderr when stderr is a terminal.
void ConsoleHint(const std::string& utf8);
// True once the keyboard input has ended for good (end of a piped input). Reads after that
// answer at once (a key 26, an empty line); the kEndedInputReads-th ends the program with
// exit code kExitNoInput, since a program that keeps reading would run away.
bool ConsoleInputEnded();
// Scan code of the last key pressed or released (keyboard port 60h).
uint8_t ConsoleLastScan();
