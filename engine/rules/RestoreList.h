// Reading restore.disc: line 1 holds the total, every further line
// "<base> <middle count> <size>" separated by single spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sv {

// A prepared clip above CutThreshold is cut into a head, a middle chunk that
// a restore repeats, and an end chunk, each a whole number of RestoreBlock;
// one up to it is copied whole. The end chunk is never shorter than
// RestoreChunkSize - RestoreBlock: a shorter rest goes with the chunk before.
inline constexpr std::uint64_t RestoreBlock = 2'095'104;  // 341 x 6,144
inline constexpr std::uint64_t RestoreChunkSize = 10 * RestoreBlock;
inline constexpr std::uint64_t CutThreshold = 4 * RestoreChunkSize;

// A decimal number with an optional sign, within [min, max]; nothing else.
std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max);

// A signed 64-bit number, or 0 when the text is not one.
std::int64_t ParseInt64OrZero(std::string_view text);

struct RestoreEntry {
  std::string base;         // the clip's base name
  std::string middleCount;  // as written; checked when it is used
  std::int64_t size = 0;    // 0 when not a number
  bool sizeIsNumber = false;  // the size field is a number, which the chunks must then give
  std::size_t line = 0;     // its line in the file, counted from 1
};

enum class RestoreLineKind { Blank, TooFewFields, UnsafeName, Entry };

// Splits one clip line at every single space; fields after the third are ignored.
RestoreLineKind ParseRestoreLine(std::string_view line, RestoreEntry& entry);

// A base name may not be empty, "." or "..", nor hold a separator, a drive
// colon or a NUL byte: it must name an entry of the stream folder itself.
bool IsSafeBaseName(std::string_view base);

}  // namespace sv
