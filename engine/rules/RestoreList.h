// restore.disc and the chunks it speaks for: how a prepared clip is cut and
// its chunks named, the list's text as a preparation writes it, and how a
// restore reads and checks it. Line 1 holds the total of the cut clips'
// sizes, every further line "<base> <middle count> <size>" separated by
// single spaces; each line ends in CR LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// A prepared clip above CutThreshold is cut into a head, a middle chunk that
// a restore repeats, and an end chunk, each a whole number of RestoreBlock;
// one up to it is copied whole. The end chunk is never shorter than
// RestoreChunkSize - RestoreBlock: a shorter rest goes with the chunk before.
inline constexpr std::uint64_t RestoreBlock = 2'095'104;  // 341 x 6,144
inline constexpr std::uint64_t RestoreChunkSize = 10 * RestoreBlock;
inline constexpr std::uint64_t CutThreshold = 4 * RestoreChunkSize;

// The list's name in the stream folder of a prepared copy.
inline constexpr std::string_view RestoreListName = "restore.disc";

// A cut clip's chunks lie in a folder named for its base ("00001") beside
// its head: the middle chunk "<base>_2.m2ts" and the end chunk "<base>_3.m2ts".
// An SSIF file's are named the same with its own extension ".ssif", in
// STREAM/SSIF, which holds a restore.disc of its own.
inline constexpr std::string_view ClipExtension = ".m2ts";
inline constexpr std::string_view SsifExtension = ".ssif";
std::string MiddleChunkName(const std::string& base, std::string_view extension = ClipExtension);
std::string EndChunkName(const std::string& base, std::string_view extension = ClipExtension);

// Where a cut clip's end chunk starts: behind its last whole chunk, or one
// chunk earlier when the rest would make a short end chunk.
std::uint64_t EndChunkOffset(std::uint64_t clipSize);
// How often a restore writes the middle chunk of a cut clip of `clipSize`.
std::int64_t MiddleChunkCount(std::uint64_t clipSize);

// A clip that a preparation cut, as its line records it.
struct CutClip {
  std::string base;         // "00001"
  std::uint64_t size = 0;   // the whole clip's
};

// restore.disc's text for the cut clips, in their order: the total of their
// sizes, then "<base> <MiddleChunkCount> <size>" for each.
std::string RestoreListText(const std::vector<CutClip>& clips);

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

// The size a restore rebuilds a clip to from its head, `middleCount` middle
// chunks and its end, or nothing when it exceeds 64 bits.
std::optional<std::uint64_t> RebuiltSize(std::uint64_t head, std::uint64_t middle, std::uint64_t middleCount,
                                         std::uint64_t end);

// Bounds of a restore: no disc holds a clip larger than this, and no line
// of restore.disc that the engine writes comes near this length.
inline constexpr std::uint64_t MaxRestoredClip = std::uint64_t{128} << 30;
inline constexpr std::size_t MaxRestoreLine = 64 * 1024;

// Why a restore would refuse to rebuild a clip of `size` bytes (nothing:
// beyond 64 bits) in `folder`, whose file system takes files up to
// `fileSystemLimit`: "larger than any disc holds", "larger than the file
// system of "<folder>" allows", or empty when it would not. The preparation
// asks it of every clip it cuts before it writes anything, and the restore
// of every line before it moves anything, so that nothing is prepared that
// the restore then refuses.
std::string RestoredSizeRefusal(std::optional<std::uint64_t> size, std::uint64_t fileSystemLimit,
                                const std::string& folder);

// What restore.disc says, as a restore reads it.
struct RestoreList {
  bool hasLines = false;            // a file without lines ends the restore at once
  std::int64_t total = 0;           // the first line as a number, 0 when it is none
  std::vector<RestoreEntry> clips;  // the clip lines before the first bad one, blank lines left out
  std::string problem;              // the error text at the first bad line; empty when none
  std::string refusal;              // the error text for a line too long: the restore starts nothing
};

// Reads restore.disc's contents, in time and memory linear in their size;
// `description` is the file's path, which the texts name. A clip line's
// base must be a plain name (IsPlainName): one entry of the stream folder.
RestoreList ReadRestoreList(std::string_view contents, const std::string& description);

}  // namespace sv
