// Reading restore.disc: numbers, clip lines and the names they may hold.
#include "rules/RestoreList.h"

#include <limits>

#include "platform/TextSplit.h"

namespace sv {

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size()) return std::nullopt;
  // Accumulate towards the sign so that the minimum itself fits.
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (negative) {
      if (value < (min + digit) / 10) return std::nullopt;
      value = value * 10 - digit;
    } else {
      if (value > (max - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::int64_t ParseInt64OrZero(std::string_view text) {
  return ParseDecimal(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())
      .value_or(0);
}

bool IsSafeBaseName(std::string_view base) {
  return !base.empty() && base != "." && base != ".." &&
         base.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

RestoreLineKind ParseRestoreLine(std::string_view line, RestoreEntry& entry) {
  if (line.empty()) return RestoreLineKind::Blank;
  const auto fields = SplitText(line, " ", false);
  if (fields.size() < 3) return RestoreLineKind::TooFewFields;
  entry.base = fields[0];
  entry.middleCount = fields[1];
  const auto size = ParseDecimal(fields[2], std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  entry.size = size.value_or(0);
  entry.sizeIsNumber = size.has_value();
  return IsSafeBaseName(entry.base) ? RestoreLineKind::Entry : RestoreLineKind::UnsafeName;
}

}  // namespace sv
