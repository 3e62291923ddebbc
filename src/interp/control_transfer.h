// Jumps #(c)<L>, calls *(c)[args]<P>, the return ** and the save statement ?[cells].
// The control stack holds 100 entries: a call or save frame beyond them is run-time
// error 202. A reference without a label does nothing, for a call as for a jump; a '['
// before the '<' of a jump is skipped to its ']'. An empty save list makes a frame of no
// pairs (its marker is 0, which the return reads as a marker: positions are positive).
// A return in the main program writes back its own frame, then ends the program as the
// end mark does.
#pragma once
void DoJump(bool isCall);
void DoReturn();
void DoSave();
