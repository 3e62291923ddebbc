// The run-time errors by name: the numbers programs and their users see, what each means,
// and the console line that ends the run.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"

namespace {

using RunErrors = InterpFixture;

TEST_F(RunErrors, EachEndsTheRunWithItsNumber) {
  const struct {
    RunError error;
    int number;
    const char* meaning;
  } cases[] = {
      {RunError::FileNotFound, 2, "file not found"},
      {RunError::PathNotFound, 3, "path not found"},
      {RunError::TooManyOpenFiles, 4, "too many open files"},
      {RunError::AccessDenied, 5, "access denied"},
      {RunError::ReadFailed, 100, "read beyond the end of the file"},
      {RunError::WriteFailed, 101, "write failed (disk full?)"},
      {RunError::FileNotOpen, 103, "file not open"},
      {RunError::InvalidNumber, 106, "invalid number typed"},
      {RunError::DivisionByZero, 200, "division by zero or overflow"},
      {RunError::StackUnderflow, 201, "stack underflow"},
      {RunError::StackOverflow, 202, "stack overflow"},
      {RunError::OutOfMemory, 203, "out of memory"},
      {RunError::NegativeRoot, 207, "square root of a negative value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(int(c.error), c.number);
    EXPECT_EQ(RunTimeErrorText(c.error), "run-time error " + std::to_string(c.number) + ": " + c.meaning);
    out.clear();
    CurrentStatement = 0x1ABCD;  // the position as two 16-bit halves
    EXPECT_EQ(ExitCodeOf([&] { RunTimeError(c.error, "why"); }), c.number);
    char line[40];
    std::snprintf(line, sizeof line, "Runtime error %03d at 0001:ABCD.\r\n", c.number);
    EXPECT_EQ(out, line);
  }
}

// A protected call takes the failure in place of the process's end and makes none of its
// report; the innermost catches, and once it has returned the one around it takes the next.
TEST_F(RunErrors, TheInnermostProtectedCallCatchesAndNothingIsReported) {
  CurrentStatement = 0x1ABCD;
  Failure inner, outer;
  bool outerReturned = ProtectedCall(
      [&] {
        EXPECT_FALSE(ProtectedCall([] { RunTimeError(RunError::StackOverflow, "why"); }, inner));
        EXPECT_TRUE(ProtectedCall([] {}, inner));
        EndProcess(3);
      },
      outer);
  EXPECT_FALSE(outerReturned);
  EXPECT_EQ(inner.code, 202);
  EXPECT_EQ(inner.shown, "Runtime error 202 at 0001:ABCD.");
  EXPECT_EQ(inner.what, "run-time error 202: stack overflow (why)");
  EXPECT_EQ(outer.code, 3);
  EXPECT_EQ(out, "");  // no console line for either
}

}  // namespace
