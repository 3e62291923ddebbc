#pragma once
void DoJump(bool isCall);
void DoReturn();
void DoSave();
