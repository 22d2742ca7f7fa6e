// The structure copy: the navigation files and folders of a disc, from a
// folder or an image, by the copy path that the run was given. Its file
// operations report by result only; what they change on the disk is noted in
// `changes`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/CopyPaths.h"
#include "copy/DiskChanges.h"
#include "disc/SourceTree.h"

namespace sv {

// What became of one file of the structure copy.
struct FileCopy {
  enum class Outcome {
    Copied,   // written whole under a temporary name, to take its own name at the next placement
    Kept,     // the target exists and is kept
    Skipped,  // the source cannot be opened: the run goes on without it
    Failed,   // the copy could not be made whole; `error` says why
  };
  Outcome outcome = Outcome::Copied;
  bool differs = false;  // Kept: the target's bytes are not the source's
  std::string error;     // Failed: the run's error text, naming the file
  std::string reason;    // Failed: the system's reason, when it gave one
  std::string failed;    // Failed: the file that failed, when it is not the one `error` names (a temporary name)
};

// The temporary name's suffix of a file being copied.
inline constexpr const char* PartialCopySuffix = ".sarvo-partial";

// Deletes everything inside `folder` (links as links, never what they point
// to), stopping silently at the first entry that cannot be removed.
void EmptyFolder(const std::string& folder, DiskChanges& changes);

// Why a run does not write into the folder at `path` below its target: "is
// a link" or "is a mount point"; empty for anything else (a file there, or
// one that cannot be looked at, fails where it is used).
std::string NotOwnFolder(const std::string& path);

// Opens a stream file of the source at position 0 and returns its size;
// raises "Unable to open file" when it cannot be opened, and the failure
// for a link that leads outside the disc.
std::uint64_t OpenSourceStream(const SourceTree& tree, SourceFile& stream, const std::string& path);

// The structure copy's two operations, for either kind of source. A file is
// written whole under a temporary name (removed again when the copy fails)
// and left in `changes` to take its name once it is on the disk
// (changes.PlaceAll), so that neither a failed run nor a power cut leaves a
// cut-short file under the target's name. Without `replaceExisting` an
// existing target is kept; with `createFolders` missing folders of the
// target are made. A source file of a folder is tried three times, 10 ms
// apart. A plain source file is copied by the ways `path` allows (sharing
// its storage, the in-kernel copy), then read and written.
FileCopy CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                        bool replaceExisting, bool createFolders, DiskChanges& changes, CopyPath path);

// What became of a folder tree of the structure copy.
struct TreeCopy {
  std::vector<std::string> keptDiffering;  // targets kept whose bytes are not the source's
  FileCopy failure;                        // the first failure; outcome Copied when none
  bool Failed() const { return failure.outcome == FileCopy::Outcome::Failed; }
};

// Copies every file below `source` to the same place below `target`,
// keeping files that exist there. Folders are made only where a file lands;
// linked folders of a source folder are not entered. Copies nothing when
// `target` lies inside `source` (by identity, or as text). Stops at the
// first file that fails, at a folder of the source that exists but cannot
// be listed, at a link that leads outside the disc, and at a folder of the
// target that is a link or a mount point. Links to folders inside the disc
// are walked like folders; one that leads back to a folder it lies in
// fails. Inside an image, a folder that leads back to one it lies in (below
// `source` or above it), or a walk deeper than ImageMaxDepth, is damage: a
// failure naming that folder. Every file is copied by CopySourceFile with
// `path`.
TreeCopy CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                        DiskChanges& changes, CopyPath path);

}  // namespace sv
