// The copy run: the target folder made ready, the navigation files and
// folders copied, then the selected clips: their heads for a share copy, or
// the restore preparation's chunks (-r).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "copy/StructureCopy.h"
#include "rules/ClipChoice.h"
#include "run/RunContext.h"

namespace sv {

class CopyRun {
 public:
  explicit CopyRun(RunContext& run) : run_(run) {}

  // The target made ready, then the copy into it; 0 when it went well or
  // stopped, the exit code for a target that cannot be used. Raises
  // RunError when the copy fails.
  std::int32_t Run();

 private:
  // The target folder, made when missing (the default one emptied when it
  // exists), and locked for the run; nothing, with a note saying why, when
  // it cannot be made, is the source (or holds the source's folders), is a
  // link or holds a mount point (the default one), when its BDMV or a
  // folder in it is a link or a mount point, or another run holds it.
  std::optional<std::string> PrepareTarget();
  // Copies the structure and the selected clips into `target`.
  void CopyInto(const std::string& target);
  // The first HeadSize bytes of each clip, then of each SSIF file, into
  // the target's STREAM/SSIF (made only when there is one).
  void CopyClipHeads(const CopyFolders& folders, const ClipSelection& selection);
  void CopyStructure(const CopyFolders& folders, const std::string& target);
  // Copies a navigation tree; raises the failure of a file that cannot be
  // copied whole, and notes the kept files that differ from the source's.
  void CopyTree(const std::string& source, const std::string& target);
  // The clips of the run's choice (ChooseClips), with the error of a
  // chosen playlist that cannot be read.
  ClipSelection Selection() const;

  RunContext& run_;
  std::vector<std::string> keptDiffering_;
};

}  // namespace sv
