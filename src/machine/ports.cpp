// The port map: each port to the device that owns it.
#include "machine/ports.h"

#include "machine/attribute_controller.h"
#include "machine/cmos.h"
#include "machine/console.h"
#include "machine/dac.h"
#include "machine/timer.h"

void ResetPorts() {
  ResetTimer();
  ResetCmos();
  ResetAttributeController();
}

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case 0x40:
    case 0x41:
    // The three cases share one call: the offset from 40h is the counter number, so port 42h asks
    // for counter 2.
    case 0x42: return TimerReadCounter(port - 0x40);
    // The keyboard controller keeps nothing of its own: the console's key queue answers.
    case 0x60: return ConsoleLastScan();
    case 0x61: return SystemPortRead();
    case 0x64: {
      Key key;
      // With a key waiting the status is 14h | 01h = 15h, otherwise 14h; `key` itself is not used,
      // only whether there is one.
      return uint8_t(0x14 | (ConsolePeekKey(key) ? 0x01 : 0));  // system flag, not inhibited
    }
    case 0x71: return CmosReadData();
    case 0x3C0: return AttributeReadIndex();
    case 0x3C1: return AttributeReadData();
    case 0x3C7: return DacReadState();
    case 0x3C8: return DacReadWriteIndex();
    case 0x3C9: return DacReadLevel();
    case 0x3DA: return InputStatusRead();
    // Also reached by 43h and 70h, which PortOut handles but which have no case here, so reading
    // them gives FFh.
    default: return 0xFF;
  }
}

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42: TimerWriteCounter(port - 0x40, value); break;
    case 0x43: TimerWriteControl(value); break;
    case 0x61: SystemPortWrite(value); break;
    case 0x70: CmosWriteIndex(value); break;
    case 0x71: CmosWriteData(value); break;
    case 0x3C0: AttributeWrite(value); break;
    // The same port means different things by direction: a write here sets the read index, while
    // PortIn answers 3C7h with the DAC's state.
    case 0x3C7: DacSetReadIndex(value); break;
    case 0x3C8: DacSetWriteIndex(value); break;
    case 0x3C9: DacWriteLevel(value); break;
    // Writes to 60h, 64h, 3C1h and 3DAh end here and are dropped, though PortIn answers those
    // ports.
    default: break;
  }
}
