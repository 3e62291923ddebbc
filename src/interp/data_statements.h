#pragma once
void DoStore();
void DoPush();
void DoMove();
