#include "rules/DiscLibrary.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/TextSplit.h"

namespace sv {

namespace {

bool HoldsBdmv(const std::vector<FolderEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const FolderEntry& entry) {
    return entry.isFolder && !entry.isLink && EqualsNoCase(entry.name, "BDMV");
  });
}

// A folder given without its trailing separators ("/Discs/" is "/Discs"),
// so that paths below it are spelled one way; a root keeps its own: "/",
// a drive's "X:\" and its prefixed form "\\?\X:\" (without it, "X:" would be
// the drive's current folder, and "\\?\X:" no folder at all).
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
  return folder;
}

void Walk(const std::string& folder, int depth, const SkippedFolder& skipped, std::vector<std::string>& discs) {
  std::vector<FolderEntry> entries;
  if (!ListFolderAt(folder, entries)) {
    if (skipped) skipped(folder, LastSystemError());
    return;
  }
  if (HoldsBdmv(entries)) {
    discs.push_back(folder);
    return;
  }
  for (const FolderEntry& entry : entries) {
    if (entry.isLink) continue;
    const std::string path = JoinPath(folder, entry.name);
    if (entry.isFolder) {
      if (depth < LibraryDepth) Walk(path, depth + 1, skipped, discs);
    } else if (depth < LibraryDepth && IsDiscImageName(entry.name)) {  // an image is as deep as a folder
      discs.push_back(path);
    }
  }
}

}  // namespace

bool IsDiscImageName(const std::string& name) {
  return name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".iso");
}

std::vector<std::string> FindDiscs(const std::vector<std::string>& folders, const SkippedFolder& skipped) {
  std::vector<std::string> discs;
  for (const std::string& given : folders) {
    const std::string folder = WithoutTrailingSeparator(given);
    if (FolderExistsAt(folder))
      Walk(folder, 0, skipped, discs);
    else if (LeadsToPlainFile(folder))
      discs.push_back(folder);
  }
  // Folders given twice, or one inside another, find the same discs.
  std::sort(discs.begin(), discs.end());
  discs.erase(std::unique(discs.begin(), discs.end()), discs.end());
  return discs;
}

}  // namespace sv
