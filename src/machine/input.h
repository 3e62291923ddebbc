// What hosts other than the console's own input give the machine: their keys join the
// console's queue (ConsolePushKey), their mouse is kept here as they last saw it. A host
// that can give them (the graphics window while it is open) says when it opens and closes;
// while one is open the keyboard has not ended, even when the console's own input has, and
// INT 33h has a mouse.
#pragma once

void InputHostOpened();
void InputHostClosed();
bool InputHostPresent();

// The pointer in graphics pixels; buttons: bit 0 left, bit 1 right, bit 2 middle.
void PushMouse(int x, int y, int buttons);

// Mouse for INT 33h: false while no host gives one.
bool MouseAvailable();
// All 0 while there is none.
void MouseState(int& x, int& y, int& buttons);

// The mouse at rest at (0, 0). The open hosts stay counted: they close with their own modules.
void ResetInput();
