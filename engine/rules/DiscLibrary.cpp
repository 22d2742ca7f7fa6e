#include "rules/DiscLibrary.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/TextSplit.h"

namespace sv {

namespace {

// Whatever stands there under the name BDMV makes the folder a disc: one
// whose BDMV is a file is a broken disc its report says so of, one whose
// BDMV is a link is read as a run would read it.
bool HoldsBdmv(const std::vector<FolderEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const FolderEntry& entry) { return EqualsNoCase(entry.name, "BDMV"); });
}

// A folder given without its trailing separators ("/Discs/" is "/Discs"),
// so that paths below it are spelled one way; a root keeps its own: "/",
// a drive's "X:\" and its prefixed form "\\?\X:\" (without it, "X:" would be
// the drive's current folder, and "\\?\X:" no folder at all).
std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && folder[folder.size() - 2] != ':') folder.pop_back();
  return folder;
}

// A folder as it was given, without the names that change nothing: a
// doubled separator and "." ("/Discs//A/./B" is "/Discs/A/B"). Each name
// keeps the separator it was written with; the separators it starts with
// stay (a share's "\\server", the prefix "\\?\" of long names), and so
// does "..", which after a link is not the folder before.
std::string WithoutEmptyNames(const std::string& folder) {
  std::size_t start = 0;
  while (start < folder.size() && IsPathSeparator(folder[start])) ++start;
  std::string out = folder.substr(0, start);
  bool first = true;
  char separator = 0;  // the one written after the last name kept
  for (std::size_t at = start; at <= folder.size();) {
    std::size_t end = at;
    while (end < folder.size() && !IsPathSeparator(folder[end])) ++end;
    const std::string name = folder.substr(at, end - at);
    if (!name.empty() && name != ".") {
      if (!first) out += separator;
      out += name;
      first = false;
      separator = end < folder.size() ? folder[end] : 0;
    }
    at = end + 1;
  }
  // "." itself stays what it was given as; a root keeps its last separator
  // ("X:\", "\\?\X:\"), which WithoutTrailingSeparator then keeps.
  if (first && start == 0) return folder;
  if (!first && IsPathSeparator(folder.back())) out += folder.back();
  return out;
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
    const std::string folder = WithoutTrailingSeparator(WithoutEmptyNames(given));
    if (FolderExistsAt(folder))
      Walk(folder, 0, skipped, discs);
    else if (LeadsToPlainFile(folder))
      discs.push_back(folder);
  }
  // Folders given twice, one inside another, or one folder by two names
  // ("Discs", "./Discs", "../lib/Discs") find the same discs: each is
  // listed once, by the first of its names in path order.
  std::sort(discs.begin(), discs.end());
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::vector<std::string> once;
  for (std::string& disc : discs) {
    const std::optional<FileIdentity> identity = IdentityOf(disc);
    if (identity && !seen.insert({identity->volume, identity->file}).second) continue;
    if (!once.empty() && once.back() == disc) continue;
    once.push_back(std::move(disc));
  }
  return once;
}

}  // namespace sv
