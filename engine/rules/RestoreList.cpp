/*
 * Works out where a large clip is cut, writes those cuts as the text of a list, and reads such a
 * list back for a restore. The writer goes from clip size to end chunk offset to middle count,
 * then prints one line per clip. The reader splits the text into lines, parses each clip line and
 * stops adding clips at the first bad one. The size functions keep a rebuilt size from overflowing
 * and word the refusal. All of them work on the values passed in, without shared state.
 */
#include "rules/RestoreList.h"

#include <limits>

#include "platform/PlainName.h"
#include "platform/TextSplit.h"

namespace sv {

std::string MiddleChunkName(const std::string& base, std::string_view extension) {
  return base + "_2" + std::string(extension);
}

std::string EndChunkName(const std::string& base, std::string_view extension) {
  return base + "_3" + std::string(extension);
}

// Needs at least one whole chunk, or the decrement could wrap; clips above CutThreshold have four.
// For 100,000,000 bytes, 4 whole chunks leave a rest of 16,195,840, under the 18,855,936 minimum,
// so the end chunk starts after 3 chunks, at 62,853,120.
std::uint64_t EndChunkOffset(std::uint64_t clipSize) {
  std::uint64_t chunks = clipSize / RestoreChunkSize;
  const std::uint64_t rest = clipSize - chunks * RestoreChunkSize;
  if (rest + RestoreBlock < RestoreChunkSize) --chunks;
  return chunks * RestoreChunkSize;
}

// The one subtracted is the head's place: an end offset of 3 chunks leaves 2 middles.
std::int64_t MiddleChunkCount(std::uint64_t clipSize) {
  return static_cast<std::int64_t>(EndChunkOffset(clipSize) / RestoreChunkSize) - 1;
}

std::string RestoreListText(const std::vector<CutClip>& clips) {
  std::uint64_t total = 0;
  for (const CutClip& clip : clips) total += clip.size;
  std::string text = std::to_string(total) + "\r\n";
  for (const CutClip& clip : clips)
    text += clip.base + " " + std::to_string(MiddleChunkCount(clip.size)) + " " + std::to_string(clip.size) + "\r\n";
  return text;
}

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
      // Tested before multiplying, so that nothing overflows. With min -128 and value -12, digit 8
      // gives a bound of -12 and passes, while digit 9 gives -11 and fails.
      if (value < (min + digit) / 10) return std::nullopt;
      value = value * 10 - digit;
    } else {
      if (value > (max - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
  }
  // The loop checks only one bound, chosen by the sign: "5" with min 10 gets through it and fails
  // here.
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::int64_t ParseInt64OrZero(std::string_view text) {
  return ParseDecimal(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())
      .value_or(0);
}

RestoreLineKind ParseRestoreLine(std::string_view line, RestoreEntry& entry) {
  if (line.empty()) return RestoreLineKind::Blank;
  const auto fields = SplitText(line, " ", false);
  if (fields.size() < 3) return RestoreLineKind::TooFewFields;
  entry.base = fields[0];
  entry.middleCount = fields[1];
  const auto size = ParseDecimal(fields[2], std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
  entry.size = size.value_or(0);
  // A size that is no number does not make the line bad; this flag tells a written 0 from the
  // fallback.
  entry.sizeIsNumber = size.has_value();
  return IsPlainName(entry.base) ? RestoreLineKind::Entry : RestoreLineKind::UnsafeName;
}

std::optional<std::uint64_t> RebuiltSize(std::uint64_t head, std::uint64_t middle, std::uint64_t middleCount,
                                         std::uint64_t end) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (middle != 0 && middleCount > max / middle) return std::nullopt;
  const std::uint64_t middles = middle * middleCount;
  // The head is tested first, so the second subtraction cannot wrap below zero.
  if (head > max - middles || end > max - middles - head) return std::nullopt;
  return head + middles + end;
}

std::string RestoredSizeRefusal(std::optional<std::uint64_t> size, std::uint64_t fileSystemLimit,
                                const std::string& folder) {
  if (!size || *size > MaxRestoredClip) return "larger than any disc holds";
  if (*size > fileSystemLimit) return "larger than the file system of \"" + folder + "\" allows";
  return {};
}

RestoreList ReadRestoreList(std::string_view contents, const std::string& description) {
  RestoreList list;
  // Lines end at CR LF, LF or CR; a final line break adds no empty line.
  std::size_t start = 0, lineNumber = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = contents.size();
    const std::string_view line = contents.substr(start, end - start);
    start = end + 1;
    // CR LF counts as one break; otherwise its LF would add a blank line and shift the line
    // numbers.
    if (end < contents.size() && contents[end] == '\r' && start < contents.size() && contents[start] == '\n') ++start;
    ++lineNumber;

    const std::string lineName = "line " + std::to_string(lineNumber) + " of \"" + description + "\"";
    if (line.size() > MaxRestoreLine) {
      list.refusal = "Line " + std::to_string(lineNumber) + " of \"" + description + "\" is longer than " +
                     std::to_string(MaxRestoreLine) + " bytes";
      return list;
    }
    // The first line is taken as the total even when it is blank or no number, which then counts
    // as 0.
    if (lineNumber == 1) {
      list.hasLines = true;
      list.total = ParseInt64OrZero(line);
      continue;
    }
    if (!list.problem.empty()) continue;  // only the lengths are looked at after a bad line
    RestoreEntry entry;
    switch (ParseRestoreLine(line, entry)) {
      case RestoreLineKind::Blank:
        break;  // names no clip
      case RestoreLineKind::TooFewFields:
        list.problem = "Incomplete " + lineName;
        break;
      case RestoreLineKind::UnsafeName:
        list.problem = "Invalid clip name in " + lineName;
        break;
      case RestoreLineKind::Entry:
        entry.line = lineNumber;
        list.clips.push_back(std::move(entry));
        break;
    }
  }
  // True only for empty contents; a lone line break already sets hasLines.
  if (!list.hasLines) list.problem = "List index (0) out of bounds";
  return list;
}

}  // namespace sv
