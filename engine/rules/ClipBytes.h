// The bytes a run writes for its clips: a share copy's heads of HeadSize,
// or a restore preparation's chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/SourceTree.h"

namespace sv {

// A share copy takes the first HeadSize bytes of each chosen clip.
inline constexpr std::uint64_t HeadSize = 20'951'040;

// The bytes a restore preparation writes for a clip: the clip up to the
// cut threshold, else its head, middle and end chunks.
std::uint64_t PreparedBytes(std::uint64_t clipSize);
// The bytes a run writes for a clip of `clipSize`: its head of at most
// HeadSize bytes, or with -r PreparedBytes.
std::uint64_t ClipBytesWritten(std::uint64_t clipSize, bool prepareRestore);

// The size of a clip of the source's stream folder; 0 when it cannot be told.
std::uint64_t ClipSize(const SourceTree& tree, const std::string& source, const std::string& clip);

// The size of a file of the source's BDMV/STREAM/SSIF; 0 when it cannot be told.
std::uint64_t SsifSize(const SourceTree& tree, const std::string& source, const std::string& ssif);

// The bytes a run writes for `clips`: ClipBytesWritten of each ClipSize.
std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           bool prepareRestore);
// The same for clips and their SSIF files (`ssif`, of BDMV/STREAM/SSIF),
// which a run writes as it writes clips.
std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           const std::vector<std::string>& ssif, bool prepareRestore);

}  // namespace sv
