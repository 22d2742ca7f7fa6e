// The part of the Blu-ray playlist format (MPLS) that the engine reads: the
// clip name of every PlayItem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"

namespace sv {

// `count` bytes (1 to 4) at `offset`, most significant first; raises
// "Stream read error" when they lie beyond the end.
std::uint32_t ReadBigEndian(const ByteReader& bytes, std::uint64_t offset, unsigned count);

// The five characters at `offset`; raises "Stream read error" when the file
// ends before them.
std::string ReadClipName(const ByteReader& bytes, std::uint64_t offset);

// The clip names of all PlayItems in file order, repeats included.
std::vector<std::string> PlaylistClipNames(std::string_view playlist);

// A clip name taken from a file may not lead out of the stream folder.
bool IsSafeClipName(std::string_view name);

// The stream folder's clip pattern "?????.m2ts": up to five characters and
// ".m2ts", letters without regard to case.
bool MatchesClipPattern(std::string_view fileName);

}  // namespace sv
