// File operations of the structure copy. They report by result only. What
// they change on the disk is noted in `changes`.
#pragma once

#include <string>

#include "copy/DiskChanges.h"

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

// True when `path` lies at or below `folder` as text: letters without regard
// to case, and any run of separators (either kind on Windows) counting as one.
bool PathStartsWith(const std::string& path, const std::string& folder);

// True when `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace sv
