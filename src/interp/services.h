// The service statement ~(number)(arguments) and the timed wait.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "machine/limits.h"
#include "machine/messages.h"

// 1 while the program has the graphics screen open (service 4), 0 otherwise; the drawing
// services do nothing without it.
extern int GraphOn;
// The graphics screen closed, as at the start of the process.
void ResetServices();

// The services, by the numbers programs give them, with what each does with its arguments
// A to E (Stack[1..5]), for people (the language server's hover and completion):
//   X(name, number, meaning), the meaning marked for translation where it is shown.
#define ZIRKO_SERVICES(X)                                                                         \
  X(Graphics, 1, N_("A=1 opens the graphics mode, A=0 closes it"))                                \
  X(PutPixel, 2, N_("the point A,B in colour C"))                                                 \
  X(Line, 3, N_("the line from A,B to C,D in colour E"))                                          \
  X(Circle, 4, N_("the circle about A,B of radius C in colour D"))                                \
  X(GetPixel, 5, N_("the colour of the point A,B into cell C"))                                   \
  X(Sound, 6, N_("the speaker at A hertz; A=0 silences it"))                                      \
  X(PortOut, 7, N_("byte B to port A"))                                                           \
  X(PortIn, 8, N_("the byte of port A into cell B"))                                              \
  X(Interrupt, 9, N_("software interrupt A with the register block at B"))                        \
  X(FileOpen, 10, N_("binds byte file slot B to the name at A (mode C), or positions it"))        \
  X(FileWriteByte, 11, N_("writes byte B to slot A"))                                             \
  X(FileReadByte, 12, N_("reads a byte of slot A into cell B, whether one was read into cell C")) \
  X(FileClose, 13, N_("closes slot A"))                                                           \
  X(Palette, 14, N_("colour A's red, green and blue levels B, C, D"))                             \
  X(Wait, 15, N_("waits A hundredths of a second"))                                               \
  X(Clear, 16, N_("clears the screen"))                                                           \
  X(Fill, 17, N_("fills from A,B to the border colour D with colour C"))                          \
  X(CellText, 18, N_("the text of the cells from E on, in colour A, size B, at C,D"))             \
  X(NumberText, 19, N_("the number E as text, in colour A, size B, at C,D"))                      \
  X(CharText, 20, N_("the character E, in colour A, size B, at C,D"))

enum class Service : Value {
#define ZIRKO_SERVICE_ENUM(name, number, meaning) name = number,
  ZIRKO_SERVICES(ZIRKO_SERVICE_ENUM)
#undef ZIRKO_SERVICE_ENUM
};

void DoService();
// Carries out service `number` with a1..a5 taken from Stack[1..5] (what DoService does once
// both expressions are evaluated). Unknown numbers do nothing.
void CarryOutService(Value number);
void WaitHundredths(int16_t n);
std::string CellText(int32_t address);

// Byte files (Service::FileOpen to Service::FileClose). Slots outside 1..kFileSlots end the run with FileNotOpen.
void FileOpenOrPosition(Value nameOrPosition, Value slot, Value mode);
void FileWriteByte(Value slot, Value value);
void FileReadByte(Value slot, Value byteCell, Value flagCell);
void FileClose(Value slot);
// What the files write out when: at the end, before a wait, every 50 ms of machine time.
void InstallByteFiles();
// Every slot unbound, the files still open closed, as at the start of the process.
void ResetByteFiles();
