// The one loop that runs decoded operations (code_cache.h): whole lines, one after the
// other, and expressions evaluated on their own.
#pragma once
#include "interp/code_cache.h"
#include "machine/limits.h"

// Runs count statements (at least 1), from the line that starts at the current position
// Ret[Level] on, each leaving the current position and the stacks as its handler does;
// the end mark ends the program. Between two calls the run loop does its periodic work.
// Needs the tables ready.
void RunLines(int count);
// The same, but also ending before a line whose first byte's position p has stops[p]
// set (the debugger's breakpoints), once at least one statement ran; stops covers every
// position a line can start at.
void RunLinesUntil(int count, const uint8_t* stops);

// The handlers' body: runs the statement at the current position (a line start) as
// kind and leaves the current position where that statement's handler does.
void RunStatement(LineKind kind);

// Runs an expression's decoded form (ending with End) on Stack from the top index sp;
// returns where the expression ended.
CodePos RunExpression(const DecodedOp* ops, int sp);

// For the tests and the fuzzer: when set, the loop that the four calls above run in place of
// this build's own, given the stops or null (tests/unit/hand_out_loop.h runs the web build's).
using ExecutorLoop = CodePos (*)(const DecodedOp* op, int sp, int count, const uint8_t* stops);
extern ExecutorLoop executorLoopInstead;
