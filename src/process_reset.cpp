#include "process_reset.h"

#include <cstddef>

#include "image/code_image.h"
#include "interp/code_cache.h"
#include "interp/data_cells.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "loader/source_loader.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/interrupts.h"
#include "machine/keyboard.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/real_memory.h"
#include "machine/speaker.h"
#include "session.h"

namespace {

struct Module {
  void (*install)();  // once, at the start: start-up state and registered work; null for none
  void (*reset)();
};

// Every module of the process, in the one order both walks take. Installing registers each
// module's work at the end, at the periodic looks and before a wait in this order, and the
// end work runs in it: the debugger says the run has ended while everything is still there,
// the window and the screenshot are done with, the sound ends, the traces and then the
// byte files are written out; the entry's own (the screen dump) follows them all.
constexpr Module kModules[] = {
    // The ways out first: nothing after this finds a signal pending or an end begun. The
    // signal handlers are the entry's choice (InstallSignalHandlers).
    {nullptr, ResetProcessEnd},
    // What reaches outside the process: the debugger's front, the window closes, the
    // speaker falls silent (the ports first: their gate tells the speaker what to sound),
    // the recording is closed.
    {InstallDebugger, ResetDebugger},
    {InstallGraphics, ResetGraphics},
    {nullptr, ResetInput},
    {nullptr, ResetKeyboard},
    {nullptr, ResetPorts},
    {InstallSpeaker, ResetSpeaker},
    // The language: the traces closed and the decoded tables dropped, the files a program
    // left open closed, then the tables the decoded ones were made from.
    {InstallCodeCache, ResetCodeCache},
    {InstallRunLoop, ResetRunLoop},
    {InstallByteFiles, ResetByteFiles},
    {nullptr, ResetLoader},
    {nullptr, ResetDataCells},
    {nullptr, ResetServices},
    {nullptr, ResetStacks},
    {nullptr, ResetCodeImage},
    {InstallSession, ResetSession},
    {nullptr, [] { SeedRandom(0); }},
    // The PC's memory, the BIOS and DOS that keep state in it or beside it, and last the
    // console, whose screen is that memory and which the steps above may still write to.
    {nullptr, ResetRealMemory},
    {InstallInterrupts, ResetInterrupts},
    {nullptr, ResetDosServices},
    {nullptr, ResetConsole},
};

}  // namespace

void InstallModules() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const Module& m : kModules)
    if (m.install) m.install();
}

void ResetProcessState() {
  for (const Module& m : kModules) m.reset();
}
