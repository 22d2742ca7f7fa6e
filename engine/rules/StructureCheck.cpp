#include "rules/StructureCheck.h"

#include <algorithm>

#include "platform/TextSplit.h"

namespace sv {

namespace {

// The parts of a disc structure that a run needs, in the order they are checked.
constexpr const char* StructureFolders[] = {"BDMV", "BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"};

// "BDMV/CLIPINF" with the engine's separator.
std::string NativeInner(const char* inner) {
  std::string name = inner;
  std::replace(name.begin(), name.end(), '/', PathSeparator);
  return name;
}

// The BDMV folder that `source` is or lies in ("D:\Disc\BDMV" for
// "D:\Disc\BDMV\STREAM"), by its names; empty when there is none.
std::string EnclosingBdmv(const std::string& source) {
  std::size_t start = 0;
  std::string found;
  while (start <= source.size()) {
    std::size_t end = start;
    while (end < source.size() && !IsPathSeparator(source[end])) ++end;
    if (EqualsNoCase(source.substr(start, end - start), "BDMV")) found = source.substr(0, end);
    start = end + 1;
  }
  return found;
}

}  // namespace

StructureCheck CheckDiscStructure(SourceTree& tree, const std::string& source, bool restore) {
  switch (tree.Open(source)) {
    case SourceTree::Kind::Folder:
      break;
    case SourceTree::Kind::Image:
      if (restore) return {4, "\"" + source + "\" is a disc image; only a prepared folder can be restored"};
      break;
    case SourceTree::Kind::Missing:
      return {1, "\"" + source + "\" does not exist"};
    case SourceTree::Kind::NoImage:
      return {1, "\"" + source + "\" is a file that holds no disc image"};
  }
  for (const char* inner : StructureFolders) {
    const std::string path = JoinPath(source, NativeInner(inner));
    if (tree.FolderExists(path)) continue;
    const std::string name = NativeInner(inner);
    return {2, tree.FileExists(path) ? name + " is not a folder" : name + " is missing"};
  }
  return {};
}

std::string StructureFact(const StructureCheck& check, const std::string& source) {
  if (check.code == 1) return "No source folder or disc image: " + check.reason;
  if (check.code != 2) return check.reason;
  std::string fact =
      "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"" + source + "\": " + check.reason;
  const std::string bdmv = EnclosingBdmv(source);
  if (!bdmv.empty()) {
    // The folder that holds BDMV, without its separator unless it is a root.
    std::string disc = bdmv.substr(0, bdmv.size() - 4);
    if (disc.size() > 1 && IsPathSeparator(disc.back()) && disc[disc.size() - 2] != ':') disc.pop_back();
    std::string given = source;
    while (given.size() > 1 && IsPathSeparator(given.back())) given.pop_back();
    fact += given == bdmv ? "; this is a disc's BDMV folder" : "; this lies inside a disc's BDMV folder";
    fact += disc.empty() ? ": choose the folder that holds it" : ": choose the folder that holds it, \"" + disc + "\"";
  }
  return fact;
}

}  // namespace sv
