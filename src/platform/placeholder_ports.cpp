// TEMPORARY until the port space and speaker land.
#include "platform/ports.h"
#include "platform/speaker.h"
uint8_t PortIn(uint16_t) { return 0xFF; }
void PortOut(uint16_t, uint8_t) {}
void SpeakerTone(uint32_t) {}
void SpeakerOff() {}
