#include "process_reset.h"

#include "interp/code_cache.h"
#include "interp/debugger.h"
#include "interp/evaluator.h"
#include "interp/machine_state.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "loader/source_loader.h"
#include "machine/bios.h"
#include "machine/console.h"
#include "machine/graphics_screen.h"
#include "machine/input.h"
#include "machine/interrupts.h"
#include "machine/ports.h"
#include "machine/process.h"
#include "machine/real_memory.h"
#include "machine/speaker.h"

void ResetProcessState() {
  // The ways out first: nothing after this finds a signal pending or an end begun.
  ResetProcessEnd();
  // What reaches outside the process: the window closes, the speaker falls silent (the
  // ports first: their gate tells the speaker what to sound), the recording is closed.
  ResetGraphics();
  ResetInput();
  ResetPorts();
  ResetSpeaker();
  // The language: the files a program left open and the traces closed, the decoded
  // tables dropped, then the tables they were made from.
  ResetByteFiles();
  ResetDebugger();
  ResetRunLoop();
  ResetCodeCache();
  ResetLoader();
  ResetMachine();
  SeedRandom(0);
  // The PC's memory, the BIOS and DOS that keep state in it or beside it, and last the
  // console, whose screen is that memory and which the steps above may still write to.
  ResetRealMemory();
  ResetInterrupts();
  ResetDosServices();
  ResetConsole();
}
