// The VGA's attribute controller (ports 3C0h and 3C1h): its registers pick the text mode's
// colours, blink and palette source. A write to 3C0h is an index or data in turn; reading
// the input status register 3DAh, which tells the retrace, sets the turn back to the index.
#pragma once
#include <cstdint>

void AttributeWrite(uint8_t value);  // port 3C0h
uint8_t AttributeReadIndex();        // port 3C0h
uint8_t AttributeReadData();         // port 3C1h: the indexed register
uint8_t InputStatusRead();           // port 3DAh

// The attribute controller's register `index` (0-14h) as last written through 3C0h.
uint8_t AttributeRegister(int index);

// The registers of colour text mode 03h, the flip-flop at the index.
void ResetAttributeController();
