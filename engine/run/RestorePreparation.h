// The restore preparation (-r): clips above the threshold are cut into a
// head, a middle and an end chunk, and restore.disc records their true
// sizes. The copy run calls it once the structure is copied.
#pragma once

#include <string>
#include <vector>

#include "rules/RestoreList.h"
#include "run/RunContext.h"

namespace sv {

class RestorePreparation {
 public:
  explicit RestorePreparation(RunContext& run) : run_(run) {}

  // Raises, naming the clip, when a restore would refuse to rebuild one of
  // `clips` or of the SSIF files `ssif` that the preparation cuts
  // (RestoredSizeRefusal).
  void CheckPreparable(const CopyFolders& folders, const std::vector<std::string>& clips,
                       const std::vector<std::string>& ssif = {}) const;
  // Writes every clip of `clips`, whole or as its chunks, then restore.disc;
  // the same for the SSIF files `ssif` in STREAM/SSIF, with its own
  // restore.disc (none when there are none). A stopped run writes no
  // restore.disc.
  void Prepare(const CopyFolders& folders, const std::vector<std::string>& clips,
               const std::vector<std::string>& ssif = {});

 private:
  // Writes `files` of `folders`' stream folders, whole or as chunks named
  // with `extension`, adding the cut ones to `cut`; false when stopped.
  bool PrepareFiles(const CopyFolders& folders, const std::vector<std::string>& files, std::string_view extension,
                    std::vector<CutClip>& cut);
  void WriteRestoreDisc(const std::string& path, const std::string& text);
  // Removes an earlier restore.disc and flushes its folder; raises the
  // failure when it cannot.
  void RemoveRestoreDisc(const std::string& path);

  RunContext& run_;
};

}  // namespace sv
