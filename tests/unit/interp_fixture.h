// Shared set-up for the interpreter tests: a code image built from lines, as the driver
// and the run loop close it, with its labels linked and its tables ready; console output
// captured as bytes; fatal paths turned into throws.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "image/code_image.h"
#include "interp/code_cache.h"
#include "interp/control_transfer.h"
#include "interp/data_cells.h"
#include "interp/data_statements.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/run_loop.h"
#include "interp/services.h"
#include "interp/stacks.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/console.h"
#include "machine/process.h"
#include "process_reset.h"

// Each statement's decoded form run at the current position, as the run loop runs it.
inline void DoJump(bool isCall) { RunStatement(isCall ? kLineCall : kLineJump); }
inline void DoReturn() { RunStatement(kLineReturn); }
inline void DoSave() { RunStatement(kLineSave); }
inline void DoStore() { RunStatement(kLineStore); }
inline void DoPush() { RunStatement(kLinePush); }
inline void DoMove() { RunStatement(kLineMove); }

// One operator byte on the current stacks; any other byte does nothing.
inline void ApplyOperator(uint8_t op) {
  const DecodedOp ops[2] = {{OperatorOp[op], 0, 0}, {kOpEnd, 0, 0}};
  RunExpression(ops, Sp);
}

// A reference from the rules, one byte at a time through ApplyOperator, to hold the
// decoded and fused forms against: same list, same cells above the top, same Sp. It
// knows decimal literals, closed quoted runs and operators.
inline CodePos ReferenceEval(CodePos p) {
  Sp = 1;
  Stack[1] = 0;
  for (;;) {
    uint8_t b = Code[p];
    if (b == ')' || b == ']') return p;
    if (b >= '0' && b <= '9') {
      Stack[Sp] = 0;
      for (; Code[p] >= '0' && Code[p] <= '9'; ++p) Stack[Sp] = Value(Stack[Sp] * 10 + (Code[p] - '0'));
    } else if (b == '\'') {
      for (++p; Code[p] != '\''; ++p) Stack[Sp++] = Code[p];
      --Sp;
      ++p;
    } else {
      ApplyOperator(b);
      ++p;
    }
  }
}

class ByteCapture : public ConsoleRenderer {
 public:
  explicit ByteCapture(std::string& out) : out_(out) {}
  void Written(uint8_t byte) override { out_ += char(byte); }

 private:
  std::string& out_;
};

class InterpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    console_fixture::FreshProcess();
    RunSettings run;
    run.noWait = true;
    SetRunSettings(run);
    ConsoleAttach(std::make_unique<ByteCapture>(out), nullptr);
  }
  void TearDown() override { ResetProcessState(); }

  // The image of these statement lines, closed with 10, 11, 11; line i (from 1) starts
  // at Line(i). Stacks as the run loop starts them, the position on the line feed before
  // line 1 (past the image's leading empty line), so that the first Step runs line 1.
  void Build(const std::vector<std::string>& lines) {
    ResetCodeImage();
    ResetStacks();
    ResetServices();
    ResetLoader();  // each image counts its own label references
    StartCodeImage();
    starts_.clear();
    for (const auto& line : lines) {
      AppendLine(line);
      starts_.push_back(CodeLen - CodePos(line.size()) + 1);
    }
    SetCodeByte(++CodeLen, kLineFeed);
    SetCodeByte(++CodeLen, kEndMark);
    SetCodeByte(++CodeLen, kEndMark);
    ResolveLabels();
    PrepareCodeTables();
    Sp = Pp = Level = 1;
    Ret[1] = starts_.empty() ? 1 : starts_[0] - 1;
  }
  CodePos Line(int i) const { return starts_.at(size_t(i - 1)); }
  // The position of the n-th (from 1) byte b at or after p.
  static CodePos Find(CodePos p, char b, int n = 1) {
    for (;; ++p)
      if (Code[p] == uint8_t(b) && --n == 0) return p;
  }

  // One step of the run loop: to the next line and its handler. False at the end mark.
  bool Step() {
    CodePos p = NextLineStart(Ret[Level]);
    Ret[Level] = p;
    switch (Code[p]) {
      case kEndMark: return false;
      case '$': DoStore(); break;
      case 'P':
      case 'p': DoPush(); break;
      case 'M':
      case 'm': DoMove(); break;
      case '#': DoJump(false); break;
      case '*':
        if (Code[p + 1] == '*')
          DoReturn();
        else
          DoJump(true);
        break;
      case '?': DoSave(); break;
      case '~': DoService(); break;
      default: break;
    }
    return true;
  }
  // Runs handlers from the current position to the end mark (at most limit steps).
  void RunSteps(int limit = 100000) {
    while (limit-- > 0 && Step()) {
    }
  }

  std::vector<Value> List() const { return std::vector<Value>(Stack + 1, Stack + 1 + (Sp > 0 ? Sp : 0)); }

  std::string out;

 private:
  std::vector<CodePos> starts_;
  TrapExit trap_;
};
