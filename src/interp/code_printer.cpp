// The printer of decoded forms, and the ops trace (--trace-ops) that writes each form as it
// is decoded.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "image/code_image.h"
#include "image/source_map.h"
#include "interp/code_cache_parts.h"
#include "interp/trace_file.h"
#include "machine/cp866.h"
#include "machine/messages.h"
#include "machine/process.h"

using namespace code_cache_detail;

namespace {

void AppendSlot(std::string& text, Slot slot, int32_t value) {
  if (slot == Slot::_) return;
  text += ' ';
  text += SlotName(slot);
  text += '=';
  std::string_view kind = slot == Slot::Kind ? LineKindName(value) : "";
  text += kind.empty() ? std::to_string(value) : std::string(kind);
}

// One line for each operation from first to before last, after indent.
std::string OpsText(const DecodedOp* first, const DecodedOp* last, std::string_view indent) {
  std::string text;
  for (const DecodedOp* op = first; op < last; ++op) {
    Slots slots = OpSlots(op->code);
    text += indent;
    text += OpName(op->code);
    AppendSlot(text, slots.a, op->a);
    AppendSlot(text, slots.b, op->b);
    text += '\n';
  }
  return text;
}

// Past the last operation of the line headed at head, or of the expression at ops.
const DecodedOp* LineEnd(int32_t head) {
  size_t i = size_t(head) + 1;
  while (i < linePool.size() && linePool[i].code != kOpLine) ++i;
  return &linePool[0] + i;
}
const DecodedOp* ExpressionEnd(const DecodedOp* ops) {
  while (ops->code != kOpEnd) ++ops;
  return ops + 1;
}

CodeCacheSettings settings;
std::FILE* opsTrace = nullptr;  // every decoded form, as it is decoded

void FlushOpsTrace() {
  if (opsTrace) std::fflush(opsTrace);
}

// "file:line: text" for the line that starts at p ("file:line:column: text" for an
// expression, the text from p on), then its decoded form, indented.
void TraceDecoded(CodePos p, bool expression, const std::string& ops) {
  CodePos start = LineStartOf(p);
  SourcePlace place;
  if (!LocateCode(p, place))
    std::fprintf(opsTrace, "@%d:", int(p));
  else if (expression)
    std::fprintf(opsTrace, "%s:%d:%d:", place.file.c_str(), place.line, int(p - start + 1));
  else
    std::fprintf(opsTrace, "%s:%d:", place.file.c_str(), place.line);
  std::string text = CodeText(p, LineEndFrom(p));
  std::fprintf(opsTrace, "%s%s\n%s", text.empty() ? "" : " ", text.c_str(), ops.c_str());
}

}  // namespace

std::string DecodedLineText(int32_t head) { return OpsText(&linePool[size_t(head)], LineEnd(head), ""); }

std::string DecodedExpressionText(const DecodedOp* ops) { return OpsText(ops, ExpressionEnd(ops), ""); }

void SetCodeCacheSettings(CodeCacheSettings given) { settings = std::move(given); }

std::FILE* OpenOpsTrace() {
  const std::string& file = settings.opsTraceFile;
  if (file.empty() || opsTrace) return opsTrace;
  opsTrace = OpenTraceFile(file, N_("ops trace"));
  return opsTrace;
}

void InstallCodeCache() { AtProcessEnd(FlushOpsTrace); }

void code_cache_detail::TraceDecodedLine(CodePos p, int32_t head) {
  if (opsTrace) TraceDecoded(p, false, OpsText(&linePool[size_t(head)], LineEnd(head), "  "));
}

void code_cache_detail::TraceDecodedExpression(CodePos p, const DecodedOp* ops) {
  if (opsTrace) TraceDecoded(p, true, OpsText(ops, ExpressionEnd(ops), "  "));
}

void code_cache_detail::ResetOpsTrace() {
  if (opsTrace && opsTrace != stderr)
    std::fclose(opsTrace);
  else
    FlushOpsTrace();
  opsTrace = nullptr;
  settings = {};
}
