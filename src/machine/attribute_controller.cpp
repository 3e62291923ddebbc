// The VGA's attribute controller (3C0h, 3C1h), with its index/data flip-flop, and the input
// status register 3DAh, whose read sets that flip-flop back to the index.
#include "machine/attribute_controller.h"

#include <array>
#include <cstddef>

#include "machine/clock.h"

namespace {

// The attribute registers of colour text mode 03h.
constexpr std::array<uint8_t, 0x15> kTextAttributes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
                                                       0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};

uint8_t attrIndex = 0;  // with bit 5, the palette address source
bool attrData = false;  // the flip-flop: the next 3C0h write is data
std::array<uint8_t, 0x15> attrRegs = kTextAttributes;

// Horizontal lines of 31.78 microseconds, 6.36 of them blank; frames of 1/60 s whose
// last 1.43 ms (45 of 525 lines) are the vertical blank, reported as the retrace so
// that even a slow interpreted loop sees it.
constexpr int64_t kLineNs = 31778, kLineBlankNs = 6356;
constexpr int64_t kFrameNs = 1000000000 / 60, kFrameBlankNs = kFrameNs * 45 / 525;

}  // namespace

uint8_t InputStatusRead() {
  attrData = false;
  int64_t now = MachineNs();
  bool retrace = now % kFrameNs >= kFrameNs - kFrameBlankNs;
  bool blank = retrace || now % kLineNs >= kLineNs - kLineBlankNs;
  return uint8_t((retrace ? 0x08 : 0) | (blank ? 0x01 : 0));
}

void AttributeWrite(uint8_t value) {
  if (!attrData) {
    attrIndex = value & 0x3F;
  } else if ((attrIndex & 0x1F) < attrRegs.size()) {
    attrRegs[attrIndex & 0x1F] = value;
  }
  attrData = !attrData;
}

uint8_t AttributeReadIndex() { return attrIndex; }

uint8_t AttributeReadData() { return (attrIndex & 0x1F) < attrRegs.size() ? attrRegs[attrIndex & 0x1F] : 0xFF; }

uint8_t AttributeRegister(int index) { return attrRegs[size_t(index)]; }

void ResetAttributeController() {
  attrIndex = 0;
  attrData = false;
  attrRegs = kTextAttributes;
}
