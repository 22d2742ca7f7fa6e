// The reading of restore.disc: the line splitter, the clip-line parser and the
// decimal parser, on arbitrary file contents. The decimal parser is checked
// against std::from_chars.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "platform/PlainName.h"
#include "rules/RestoreList.h"
#include "platform/TextSplit.h"

namespace {

// What a decimal number with an optional sign is, by std::from_chars, which
// takes no "+" and stops at the first non-digit.
std::optional<std::int64_t> Reference(std::string_view text, std::int64_t min, std::int64_t max) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits[0] == '-') return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return value;
}

void CheckDecimal(std::string_view text) {
  constexpr auto min64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
  constexpr auto min32 = std::numeric_limits<std::int32_t>::min();
  constexpr auto max32 = std::numeric_limits<std::int32_t>::max();
  if (sv::ParseDecimal(text, min64, max64) != Reference(text, min64, max64)) std::abort();
  if (sv::ParseDecimal(text, min32, max32) != Reference(text, min32, max32)) std::abort();
  if (sv::ParseInt64OrZero(text) != Reference(text, min64, max64).value_or(0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const auto lines = sv::SplitLines(contents);

  std::size_t kept = 0;
  for (const auto& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    kept += line.size();
  }
  // Only line breaks are dropped: at most one per line, two for a CR LF.
  if (kept > size || size - kept > 2 * lines.size()) std::abort();

  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 0) {
      CheckDecimal(lines[i]);
      continue;
    }
    sv::RestoreEntry entry;
    const auto kind = sv::ParseRestoreLine(lines[i], entry);
    if (kind == sv::RestoreLineKind::Blank && !lines[i].empty()) std::abort();
    if (kind == sv::RestoreLineKind::Entry) {
      if (!sv::IsPlainName(entry.base)) std::abort();
      if (entry.base.find(' ') != std::string::npos || entry.middleCount.find(' ') != std::string::npos) std::abort();
      CheckDecimal(entry.middleCount);
    }
    if (kind == sv::RestoreLineKind::UnsafeName && sv::IsPlainName(entry.base)) std::abort();
  }
  return 0;
}
