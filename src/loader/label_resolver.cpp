#include "loader/label_resolver.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "image/code_image.h"
#include "loader/source_loader.h"
#include "machine/cp866.h"

// Every reference names the text "{" NAME "}" whose last occurrence in the image is its label.
// Instead of one scan of the image per reference, the names are gathered first and each
// length in use is tried once at every "{" of the image, comparing folded slices by hash;
// a hash hit is confirmed byte by byte, so the result is that of the scan per reference.

namespace {

constexpr uint8_t kLabelOpen = '{';
constexpr uint8_t kLabelClose = '}';
constexpr CodePos kNameSearch = kTextMax;  // a '>' further away leaves the reference unmatched
constexpr uint64_t kHashBase = 1000003;

struct Name {
  CodePos start;  // first byte of the name after '<'
  int length;
  CodePos lastOpen = 0;  // the last "{" found with this name, 0 while none
  CodePos target = 0;    // the line feed after it
};

struct FoldedHashes {
  std::vector<uint64_t> prefix;  // prefix[p]: hash of folded bytes 1..p
  std::vector<uint64_t> power;
  explicit FoldedHashes(CodePos len) : prefix(size_t(len) + 1), power(size_t(kNameSearch) + 1) {
    for (CodePos p = 1; p <= len; ++p)
      prefix[size_t(p)] = prefix[size_t(p - 1)] * kHashBase + FoldByte(CodeByte(p)) + 1;
    power[0] = 1;
    for (size_t k = 1; k < power.size(); ++k) power[k] = power[k - 1] * kHashBase;
  }
  // Folded bytes start..start+length-1.
  uint64_t Slice(CodePos start, int length) const {
    return prefix[size_t(start + length - 1)] - prefix[size_t(start - 1)] * power[size_t(length)];
  }
};

bool SameFolded(CodePos a, CodePos b, int length) {
  for (int k = 0; k < length; ++k)
    if (FoldByte(CodeByte(a + k)) != FoldByte(CodeByte(b + k))) return false;
  return true;
}

}  // namespace

std::string CodeSlice(CodePos start, int32_t count) {
  constexpr CodePos kLast = kCodeSize + kCodeSlack;  // the last byte the image block holds
  if (count <= 0 || start < 1 || start > kLast) return {};
  CodePos n = std::min({count, CodePos(kTextMax), kLast - start + 1});
  return std::string(reinterpret_cast<const char*>(Code + start), size_t(n));
}

void ResolveLabels(std::vector<CodePos>* unanswered) {
  const CodePos len = CodeLen;
  const FoldedHashes hash(len);

  // The references in image order; each gets the number of its name, or -1 when it has none.
  std::vector<Name> names;
  std::vector<int> nameOf;
  std::unordered_map<uint64_t, std::vector<int>> byHash;  // hash of folded name and length
  auto key = [](uint64_t h, int length) { return h * 31 + uint64_t(length); };
  std::vector<CodePos> sites;
  bool outsideBrackets = true;
  for (CodePos p = 1; p <= len && int(sites.size()) < kLabelMax; ++p) {
    uint8_t b = CodeByte(p);
    if (b == '[')
      outsideBrackets = false;
    else if (b == ']')
      outsideBrackets = true;
    if (!outsideBrackets || b != '<') continue;
    sites.push_back(p);
    CodePos close = 0;
    for (CodePos k = p + 1; k <= std::min(len, p + kNameSearch); ++k) {
      if (CodeByte(k) == '>') {
        close = k;
        break;
      }
    }
    int length = close ? int(close - p - 1) : 0;
    if (length == 0) {  // "<>" and a '<' without its '>' stay unmatched
      nameOf.push_back(-1);
      continue;
    }
    auto& same = byHash[key(hash.Slice(p + 1, length), length)];
    int id = -1;
    for (int candidate : same)
      if (names[size_t(candidate)].length == length && SameFolded(names[size_t(candidate)].start, p + 1, length))
        id = candidate;
    if (id < 0) {
      id = int(names.size());
      names.push_back({p + 1, length});
      same.push_back(id);
    }
    nameOf.push_back(id);
  }

  std::vector<int> lengths;
  for (const Name& n : names) lengths.push_back(n.length);
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  for (CodePos s = 1; s <= len; ++s) {
    if (CodeByte(s) != kLabelOpen) continue;
    for (int length : lengths) {
      CodePos close = s + length + 1;
      if (close > len) break;  // only occurrences wholly within the image count
      if (CodeByte(close) != kLabelClose) continue;
      auto found = byHash.find(key(hash.Slice(s + 1, length), length));
      if (found == byHash.end()) continue;
      for (int id : found->second) {
        Name& n = names[size_t(id)];
        if (n.length == length && SameFolded(n.start, s + 1, length)) n.lastOpen = s;
      }
    }
  }

  for (Name& n : names) {
    if (n.lastOpen == 0) continue;
    CodePos p = n.lastOpen;
    while (p <= len && CodeByte(p) != kLineFeed) ++p;
    n.target = p <= len ? p : 0;  // 0: an image not closed by a line feed
  }

  LabelCount = int(sites.size());
  for (size_t r = 0; r < sites.size(); ++r) {
    LabelEntry& entry = Labels[r + 1];
    entry = LabelEntry{};
    if (nameOf[r] < 0 || names[size_t(nameOf[r])].target == 0) {
      if (unanswered) unanswered->push_back(sites[r]);
      continue;
    }
    entry.Site = sites[r];
    entry.Target = names[size_t(nameOf[r])].target;
  }
}
