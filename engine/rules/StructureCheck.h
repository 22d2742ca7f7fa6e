// Whether a source holds a disc structure a run can take, and the engine's
// words when it does not.
#pragma once

#include <cstdint>
#include <string>

#include "disc/SourceTree.h"

namespace sv {

// The structure check of a source: the exit code a run would end with at
// once (0 when it may go on) and, for any other, what is wrong.
struct StructureCheck {
  std::int32_t code = 0;  // 0 fine, 1 no source (nor a disc image), 2 no structure, 4 restore of an image
  std::string reason;     // e.g. "BDMV/STREAM is missing", "BDMV/CLIPINF is not a folder"; empty for 0
};

// Opens `source` into `tree` (a folder, or a file as a disc image) and checks
// for BDMV with CLIPINF, PLAYLIST and STREAM, in that order; nothing else of
// the disc is required. `restore`: the run is a restore (-R), which takes
// prepared folders only. Names inside the source use the engine's separator.
StructureCheck CheckDiscStructure(SourceTree& tree, const std::string& source, bool restore);

// The engine's line on standard error for a source that the structure
// check refused (`check.code` not 0): the source and what is missing, with
// a hint when the source is a disc's BDMV folder or lies inside one.
std::string StructureFact(const StructureCheck& check, const std::string& source);

}  // namespace sv
