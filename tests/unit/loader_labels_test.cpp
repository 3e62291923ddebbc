#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "image/code_image.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/cp866.h"

namespace {

using Entries = std::vector<std::pair<CodePos, CodePos>>;  // Site, Target

void SetImage(const std::string& image) {
  ResetCodeImage();
  for (size_t i = 0; i < image.size(); ++i) SetCodeByte(CodePos(i + 1), uint8_t(image[i]));
  CodeLen = CodePos(image.size());
}

// The image of the given lines, closed as the driver closes it.
std::string SetImage(const std::vector<std::string>& lines) {
  std::string image = "\n";
  for (const auto& l : lines) image += "\n" + l;
  image += "\n\x0b";
  SetImage(image);
  return image;
}

// The resolver as the language describes it: one scan of the whole image per reference.
// "<>" and a '<' without '>' among the next 255 bytes stay unmatched.
Entries ReferenceResolve() {
  Entries out;
  bool outside = true;
  for (CodePos p = 1; p <= CodeLen; ++p) {
    uint8_t b = CodeByte(p);
    if (b == '[') outside = false;
    if (b == ']') outside = true;
    if (!outside || b != '<') continue;
    if (int(out.size()) == kLabelMax) break;
    out.emplace_back();
    CodePos k = 1;
    while (k <= kTextMax && p + k <= CodeLen && CodeByte(p + k) != '>') ++k;
    if (k > kTextMax || p + k > CodeLen || k == 1) continue;
    std::string want = "{" + FoldCase(CodeSlice(p + 1, k - 1)) + "}";
    for (CodePos s = 1; s + CodePos(want.size()) - 1 <= CodeLen; ++s) {
      if (FoldCase(CodeSlice(s, CodePos(want.size()))) != want) continue;
      CodePos t = s;
      while (CodeByte(t) != kLineFeed) ++t;
      out.back() = {p, t};
    }
  }
  return out;
}

Entries Resolved() {
  ResolveLabels();
  Entries out;
  for (int i = 1; i <= LabelCount; ++i) out.push_back({Labels[i].Site, Labels[i].Target});
  return out;
}

TEST(ResolveLabels, CaseInsensitiveLastOccurrenceWins) {
  // \n \n{Loop} \n#<loop> \n*<LOOP> \n[{loop}] \n#<\xe6\xa8\xaa\xab> \n{\x96\x88\x8a\x8b} \n
  SetImage({"{Loop}", "#<loop>", "*<LOOP>", "[{loop}]", "#<\xe6\xa8\xaa\xab>", "{\x96\x88\x8a\x8b}"});
  EXPECT_EQ(Resolved(), (Entries{{11, 34}, {19, 34}, {36, 49}}));
}

TEST(ResolveLabels, WhatCountsAsAReference) {
  std::string image = SetImage({
      "[a<b>]",        // inside brackets: none
      "*[2,3]<Draw>",  // after the ']': one
      "$(1)([)",       // opens brackets into the next lines
      "#<Hidden>", "[x]",
      "#< Draw >",  // looks for { DRAW }
      "#<>",        // empty name: an entry, unmatched
      "{Draw}",
      "#<Draw",  // no '>' near: unmatched, the scan goes on
  });
  CodePos site = CodePos(image.find("<Draw>")) + 1;
  CodePos target = CodePos(image.find("{Draw}")) + 1 + 6;
  EXPECT_EQ(Resolved(), (Entries{{site, target}, {0, 0}, {0, 0}, {0, 0}}));
  std::vector<CodePos> unanswered;
  ResolveLabels(&unanswered);
  auto at = [&](const char* text) { return CodePos(image.find(text)) + 1; };
  EXPECT_EQ(unanswered, (std::vector<CodePos>{at("< Draw >"), at("<>"), CodePos(image.rfind("<Draw")) + 1}));
}

TEST(ResolveLabels, NamesMayCrossLinesAndHoldBraces) {
  SetImage({"#<a", "b>", "{A", "B}", "*<x}y>", "{X}Y}"});
  EXPECT_EQ(Resolved(), ReferenceResolve());
  EXPECT_NE(Labels[1].Target, 0);
  EXPECT_NE(Labels[2].Target, 0);
}

TEST(ResolveLabels, StopsAtTheTableSize) {
  std::vector<std::string> lines(kLabelMax + 5, "#<L>");
  lines.push_back("{L}");
  SetImage(lines);
  ResolveLabels();
  EXPECT_EQ(LabelCount, kLabelMax);
  EXPECT_EQ(Labels[kLabelMax].Target, CodeLen - 1);
}

TEST(ResolveLabels, SameAsOneScanPerReferenceOnRandomImages) {
  std::mt19937 random(20240611);
  const char alphabet[] = "<<>>{{}}[]\n\n aAbB\xa0\x80\xf1\xf0#*";
  for (int round = 0; round < 200; ++round) {
    std::string image = "\n";
    int size = int(random() % 1500);
    for (int i = 0; i < size; ++i) {
      if (random() % 8 == 0) {  // a well-formed label or reference now and then
        std::string name(random() % 3, 'a');
        for (char& c : name) c = "aAbB\xa0\x80"[random() % 6];
        image += random() % 2 ? "\n{" + name + "}\n" : "#<" + name + ">";
      } else {
        image += alphabet[random() % (sizeof alphabet - 1)];
      }
    }
    image += "\n\x0b";
    SetImage(image);
    Entries want = ReferenceResolve();
    ASSERT_EQ(Resolved(), want) << "round " << round;
  }
}

TEST(CodeSlice, CountsAndCap) {
  SetImage(std::vector<std::string>{std::string(300, 'q')});
  EXPECT_EQ(CodeSlice(3, 0), "");
  EXPECT_EQ(CodeSlice(3, -4), "");
  EXPECT_EQ(CodeSlice(1, 3), "\n\nq");
  EXPECT_EQ(CodeSlice(3, 300), std::string(255, 'q'));
}

}  // namespace
