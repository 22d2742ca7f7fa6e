// File operations of the structure copy. They report by result only. What
// they change on the disk is noted in `changes`.
#pragma once

#include <string>

#include "DiskChanges.h"

namespace sv {

// Copies one file, whole or not at all: the copy is written as
// "<target>.sarvo-partial" (removed when a write comes back short) and left
// in `changes` to take its name once it is on the disk (changes.PlaceAll),
// so that neither a killed run nor a power cut leaves a cut-short file under
// the target's name. True when the copy is complete. Without
// `replaceExisting` an existing target is kept and false returned; with it
// the rename replaces it. With `createFolders` missing folders of the target
// are made. The source is tried three times, 10 ms apart.
inline constexpr const char* PartialCopySuffix = ".sarvo-partial";
bool CopySingleFile(const std::string& source, const std::string& target, bool replaceExisting,
                    bool createFolders, DiskChanges& changes);

// Copies every file below `source` to the same place below `target`, keeping
// files that exist there. Folders are made only where a file lands; linked
// folders are not descended. Copies nothing when `target` lies inside
// `source` (compared without regard to case). True when every file copied.
bool CopyFolderTree(const std::string& source, const std::string& target, DiskChanges& changes);

// Deletes everything inside `folder` (links as links, never what they point
// to), stopping silently at the first entry that cannot be removed.
void EmptyFolder(const std::string& folder, DiskChanges& changes);

// True when `path` lies at or below `folder` as text: letters without regard
// to case, and any run of separators (either kind on Windows) counting as one.
bool PathStartsWith(const std::string& path, const std::string& folder);

// True when `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace sv
