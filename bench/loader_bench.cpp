// Times loading and label resolving of a large generated source: close to the 60000-byte code
// image, with 1000 references to 250 labels, macros in every file and one included file.
// For comparison it also times the resolver's plain form, one scan of the image per reference.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/code_image.h"
#include "loader/label_resolver.h"
#include "loader/source_loader.h"
#include "machine/console.h"
#include "machine/cp866.h"
#include "machine/limits.h"

namespace {

constexpr int kLabels = 250;
// Fills the label table to its limit, with the references going round the 250 names in turn.
constexpr int kReferences = kLabelMax;
constexpr CodePos kImageGoal = kCodeSize - 600;

// 7919 shares no factor with 100000, so names stay distinct for any i below 100000, in scattered
// order: i = 13 gives 102947 % 100000, "Proc2947".
std::string LabelName(int i) { return "Proc" + std::to_string(i * 7919 % 100000); }

// Writes main.zk and lib.zk, counting what the image will hold to stay near the goal.
void WriteSources(const std::string& dir) {
  std::vector<std::string> main = {"DEFINE Counter='100'", "DEFINE Step='1'", "DEFINE Limit='30000'", "USES 'lib.zk'",
                                   "PROGRAM"};
  std::vector<std::string> lib = {"DEFINE Base='200'"};
  CodePos image = 1;
  // `stored` is the line's length once macros are replaced and the comment dropped; the 1 added is
  // its line end, a single byte in the image though two in the file.
  auto add = [&](std::vector<std::string>& to, const std::string& line, CodePos stored) {
    to.push_back(line);
    image += stored + 1;
  };
  for (int r = 0; r < kReferences; ++r) {
    std::string name = LabelName(r % kLabels);
    std::string line = r % 3 ? "#(Counter$,Limit-)<" + name + ">" : "*(Step)[Counter,Step]<" + name + ">";
    std::string stored = r % 3 ? "#(100$,30000-)<" + name + ">" : "*(1)[100,1]<" + name + ">";
    add(main, line + "   ; reference " + std::to_string(r), CodePos(stored.size()));
  }
  for (int l = 0; l < kLabels; ++l) {
    std::string label = "{" + LabelName(l) + "}";
    // Odd labels go to the included file, so references in main.zk must resolve across both
    // sources.
    auto& to = l % 2 ? lib : main;
    add(to, label, CodePos(label.size()));
    // Both bodies expand to 15 bytes: "$(200)(200$,1+)" and "$(100)(100$,1+)".
    add(to, l % 2 ? "$(Base)(Base$,1+)" : "$(Counter)(Counter$,Step+)", 15);
    add(to, "**", 2);
  }
  std::string filler = "[ filler text that the resolver has to read through ]";
  while (image + CodePos(filler.size()) + 1 <= kImageGoal) add(main, filler, CodePos(filler.size()));
  std::ofstream m(dir + "/main.zk", std::ios::binary), b(dir + "/lib.zk", std::ios::binary);
  for (auto& l : main) m << l << "\r\n";
  for (auto& l : lib) b << l << "\r\n";
}

// One scan of the image per reference, skipping by windows where no '{' can start a label.
void ResolvePerReference() {
  // Refills the same global table as ResolveLabels, so the caller must copy that one's results
  // first.
  LabelCount = 0;
  bool outside = true;
  for (CodePos p = 1; p <= CodeLen; ++p) {
    uint8_t b = CodeByte(p);
    if (b == '[') outside = false;
    if (b == ']') outside = true;
    if (!outside || b != '<') continue;
    LabelEntry& e = Labels[++LabelCount];
    // A reference without a usable name or a matching label keeps this zeroed entry and still
    // counts.
    e = {};
    CodePos k = 1;
    while (k <= kTextMax && CodeByte(p + k) != '>') ++k;
    // k is the distance to '>', so k == 1 is the empty "<>", and k above kTextMax means no '>'
    // came in reach.
    if (k > kTextMax || k == 1) continue;
    std::string want = "{" + FoldCase(CodeSlice(p + 1, k - 1)) + "}";
    const CodePos n = CodePos(want.size()) - 2;
    for (CodePos s = 1; s + n + 1 <= CodeLen;) {
      bool open = false;
      // With no '{' among the n bytes from s, no label starts there and s can jump by n; otherwise
      // it moves one byte. For <Proc0>, n is 5 and the label takes 7 bytes.
      for (CodePos w = s; w < s + n && !open; ++w) open = CodeByte(w) == '{';
      if (!open) {
        s += n;
        continue;
      }
      if (FoldCase(CodeSlice(s, n + 2)) == want) {
        CodePos t = s;
        while (CodeByte(t) != kLineFeed) ++t;
        // The target is the line feed ending the label's line. The scan goes on after a match, so
        // the last of several equal labels wins.
        e = {p, t};
      }
      ++s;
    }
  }
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy; of 30 values it returns the 16th, the upper of the middle two.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/zirko-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  WriteSources(dir);
  fs::path old = fs::current_path();
  // The sources are opened by bare name, so they must be in the working directory.
  fs::current_path(dir);
  ConsoleAttach(nullptr, nullptr);

  using Clock = std::chrono::steady_clock;
  std::vector<double> load, resolve, plain;
  for (int round = 0; round < 30; ++round) {
    ResetCodeImage();
    StartCodeImage();
    auto t0 = Clock::now();
    const bool loaded = LoadSource("main.zk");
    auto t1 = Clock::now();
    if (!loaded) {
      std::fprintf(stderr, "the generated source did not load\n");
      return 1;
    }
    // Ends the last line, which the search for a target's line feed relies on; done between the
    // timed spans.
    SetCodeByte(++CodeLen, kLineFeed);
    SetCodeByte(++CodeLen, kEndMark);
    auto t2 = Clock::now();
    ResolveLabels();
    auto t3 = Clock::now();
    // The table is used from index 1, so fast[i] pairs with Labels[i + 1] below.
    std::vector<LabelEntry> fast(Labels + 1, Labels + 1 + LabelCount);
    ResolvePerReference();
    auto t4 = Clock::now();
    for (int i = 0; i < LabelCount; ++i) {
      if (fast[size_t(i)].Site != Labels[i + 1].Site || fast[size_t(i)].Target != Labels[i + 1].Target) {
        std::fprintf(stderr, "the resolvers disagree at reference %d\n", i + 1);
        return 1;
      }
    }
    load.push_back(Ms(t1 - t0));
    resolve.push_back(Ms(t3 - t2));
    plain.push_back(Ms(t4 - t3));
  }
  std::printf("image %d bytes, %d references, %zu-byte sources\n", CodeLen, LabelCount,
              size_t(fs::file_size("main.zk") + fs::file_size("lib.zk")));
  std::printf("load            median %8.3f ms\n", Median(load));
  std::printf("resolve labels  median %8.3f ms\n", Median(resolve));
  std::printf("per-reference   median %8.3f ms (the plain scan, for comparison)\n", Median(plain));
  // Leave the directory before deleting it; the file sizes above needed it too.
  fs::current_path(old);
  fs::remove_all(dir);
  return 0;
}
