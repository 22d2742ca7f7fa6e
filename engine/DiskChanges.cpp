/*
 * Gathers changed paths as text, each noted once, and later flushes them to the disk. A created,
 * renamed or removed entry is noted as its parent folder, because that is where its name is
 * stored. The folder makers note what they create as they go, and the flush empties the lists, so
 * it has to follow the writes it covers.
 */
#include "DiskChanges.h"

#include "Worker.h"
#include "files.h"

namespace sv {

namespace {

// Keeps the last character, so "/" stays the root.
std::string WithoutTrailingDelims(std::string path) {
  while (path.size() > 1 && IsPathDelim(path.back())) path.pop_back();
  return path;
}

std::size_t LastDelim(const std::string& path) {
  for (std::size_t i = path.size(); i-- > 0;)
    if (IsPathDelim(path[i])) return i;
  return std::string::npos;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  const std::string entry = WithoutTrailingDelims(path);
  std::size_t cut = LastDelim(entry);
  if (cut == std::string::npos) return ".";
  // Separators in a row count as one.
  while (cut > 0 && IsPathDelim(entry[cut - 1])) --cut;
  // For "/a//b/" the cut moves from 3 to 2, giving "/a"; for "/a" it is 0, giving an empty text.
  std::string folder = entry.substr(0, cut);
  // The root: "/" here, "C:\" on Windows (a bare "C:" would be the drive's
  // current folder).
  if (folder.empty() || folder.back() == ':') folder += entry[cut];
  return folder;
}

void DiskChanges::AddFile(const std::string& path) {
  // The prefix keeps a file and a folder of the same path apart.
  if (known_.insert("f" + path).second) files_.push_back(path);
}

void DiskChanges::AddFolder(const std::string& path) {
  const std::string folder = WithoutTrailingDelims(path);
  if (known_.insert("d" + folder).second) folders_.push_back(folder);
}

void DiskChanges::AddEntry(const std::string& path) { AddFolder(ParentFolder(path)); }

bool DiskChanges::MakeFolder(const std::string& path) {
  if (!CreateDir(path)) return false;
  AddEntry(path);
  return true;
}

bool DiskChanges::MakeFolders(const std::string& path) {
  // The levels that are missing now, deepest first; each one made changes
  // the folder above it.
  std::vector<std::string> missing;
  for (std::string level = WithoutTrailingDelims(path); !level.empty() && !PathExists(level);) {
    missing.push_back(level);
    const std::string above = ParentFolder(level);
    // The root is its own parent, so without this test the walk would never end.
    if (above == level || above == ".") break;
    level = above;
  }
  const bool made = ForceDirectories(path);
  // Runs even after a failure, since some levels may have been made.
  for (const auto& level : missing) {
    if (DirectoryExists(level)) AddEntry(level);
  }
  return made;
}

void DiskChanges::FlushAll(const std::atomic<bool>& stop) {
  // Emptied before the first flush: after a stop or an error, the remaining paths are forgotten.
  const auto files = std::move(files_);
  const auto folders = std::move(folders_);
  files_.clear();
  folders_.clear();
  known_.clear();
  for (const auto& file : files) {
    if (stop.load()) return;
    if (!FlushFileAt(file)) throw WorkerError(UnableToFlushFile(file));
  }
  for (const auto& folder : folders) {
    if (stop.load()) return;
    if (!FlushFolder(folder)) throw WorkerError(UnableToFlushFolder(folder));
  }
}

}  // namespace sv
