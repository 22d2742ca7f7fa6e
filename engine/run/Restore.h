// The restore (-R): every clip listed in restore.disc is rebuilt in place
// from its head, its middle chunk repeated and its end chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/RestoreList.h"
#include "run/RunContext.h"

namespace sv {

class Restore {
 public:
  explicit Restore(RunContext& run) : run_(run) {}

  // The prepared folder (the source) locked and checked as the target, then
  // the clips rebuilt; 0 when that went well or stopped, else the exit code
  // for a folder that cannot be used or has no restore.disc. Raises
  // RunError when the restore fails.
  std::int32_t Run();
  // Reads restore.disc and rebuilds its clips; 0, or the exit code for a
  // folder without restore.disc. Raises RunError when the restore fails.
  std::int32_t RebuildClips();

 private:
  // Checks every line of the restore list before anything moves: raises the
  // failure for a chunk that is no plain file of its chunk folder, for a
  // clip it would rebuild larger than a disc or the file system holds, and
  // for one whose chunks do not give the size the line records. Returns the
  // size each line's chunks give; nothing for a line whose count is no
  // number or whose chunks are missing (the restore fails there).
  // `extension` is the files' (".m2ts", or ".ssif" in STREAM/SSIF).
  std::vector<std::optional<std::uint64_t>> CheckRestoreSizes(const std::string& streamFolder,
                                                              const std::string& description,
                                                              const std::vector<RestoreEntry>& clips,
                                                              std::string_view extension) const;
  // Rebuilds one clip of the restore list; false when stopped.
  // `expected`: the size its chunks gave when they were checked, when known.
  bool RestoreClip(const std::string& streamFolder, const std::string& description, const RestoreEntry& entry,
                   std::optional<std::uint64_t> expected, std::string_view extension);
  // Appends the chunk file at `path`, `count` times over, to `target` (at
  // `targetPath`); false when stopped.
  bool ReplayChunkFile(File& target, const std::string& targetPath, const std::string& path, std::uint64_t count);

  RunContext& run_;
};

}  // namespace sv
