/*
 * Counts the open input hosts and keeps the last mouse state pushed, which MouseState reports only
 * while that count is above zero.
 */
#include "machine/input.h"

namespace {

int openHosts = 0;
int mouseX = 0, mouseY = 0, mouseButtons = 0;

}  // namespace

void InputHostOpened() { ++openHosts; }

void InputHostClosed() { --openHosts; }

bool InputHostPresent() { return openHosts > 0; }

void PushMouse(int x, int y, int buttons) {
  mouseX = x;
  mouseY = y;
  mouseButtons = buttons;
}

bool MouseAvailable() { return InputHostPresent(); }

void MouseState(int& x, int& y, int& buttons) {
  if (!MouseAvailable()) {
    // The stored state is untouched and shows again once a host opens.
    x = y = buttons = 0;
    return;
  }
  x = mouseX;
  y = mouseY;
  buttons = mouseButtons;
}

void ResetInput() { PushMouse(0, 0, 0); }
