#include "copy/FileCopy.h"

#include <algorithm>
#include <cctype>

#include "platform/FileSystem.h"

namespace sv {

namespace {

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return Fold(a) == Fold(b); });
}

namespace {

// The path folded for comparison: lower case, one "/" for each run of separators.
std::string FoldPath(const std::string& path) {
  std::string folded;
  folded.reserve(path.size());
  for (const char c : path) {
    if (IsPathSeparator(c)) {
      if (folded.empty() || folded.back() != '/') folded += '/';
    } else {
      folded += Fold(c);
    }
  }
  return folded;
}

}  // namespace

bool PathStartsWith(const std::string& path, const std::string& folder) {
  return FoldPath(path).starts_with(FoldPath(folder));
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string NotOwnFolder(const std::string& path) {
  switch (FolderKindAt(path)) {
    case FolderKind::Link:
      return "is a link";
    case FolderKind::MountPoint:
      return "is a mount point";
    default:
      return {};
  }
}

// Only the folder's own entries need to be flushed: those of its subfolders
// are gone with them.
void EmptyFolder(const std::string& folder, DiskChanges& changes) {
  changes.AddFolder(folder);
  EmptyDirectory(folder);
}

}  // namespace sv
