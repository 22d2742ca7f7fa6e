// File operations of the structure copy. They report by result only.
#pragma once

#include <string>

namespace sv {

// Copies one file. Without `replaceExisting` an existing target is kept and
// false returned, and the copy is written as "<target>.sarvo-partial" and
// renamed when complete (removed when a write comes back short); with
// `createFolders` missing folders of the target are made. The source is tried
// three times, 10 ms apart.
inline constexpr const char* PartialCopySuffix = ".sarvo-partial";
bool CopySingleFile(const std::string& source, const std::string& target, bool replaceExisting,
                    bool createFolders);

// Copies every file below `source` to the same place below `target`, keeping
// files that exist there. Folders are made only where a file lands; linked
// folders are not descended. Copies nothing when `target` lies inside
// `source` (compared without regard to case). True when every file copied.
bool CopyFolderTree(const std::string& source, const std::string& target);

// Deletes everything inside `folder` (links as links, never what they point
// to), stopping silently at the first entry that cannot be removed.
void EmptyFolder(const std::string& folder);

// True when `path` lies at or below `folder` as text: letters without regard
// to case, and any run of separators (either kind on Windows) counting as one.
bool PathStartsWith(const std::string& path, const std::string& folder);

// True when `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace sv
