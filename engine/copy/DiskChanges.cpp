#include "copy/DiskChanges.h"

#include <algorithm>

#include "copy/RunError.h"
#include "platform/FileSystem.h"

namespace sv {

namespace {

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back())) path.pop_back();
  return path;
}

std::size_t LastDelim(const std::string& path) {
  for (std::size_t i = path.size(); i-- > 0;)
    if (IsPathSeparator(path[i])) return i;
  return std::string::npos;
}

}  // namespace

std::string ParentFolder(const std::string& path) {
  const std::string entry = WithoutTrailingSeparators(path);
  std::size_t cut = LastDelim(entry);
  if (cut == std::string::npos) return ".";
  // Separators in a row count as one.
  while (cut > 0 && IsPathSeparator(entry[cut - 1])) --cut;
  std::string folder = entry.substr(0, cut);
  // The root: "/" here, "C:\" on Windows (a bare "C:" would be the drive's
  // current folder).
  if (folder.empty() || folder.back() == ':') folder += entry[cut];
  return folder;
}

int DiskChanges::StoreOf(std::uint64_t id, const std::string& path) {
  if (id == 0) return -1;
  for (std::size_t i = 0; i < stores_.size(); ++i)
    if (stores_[i].id == id) return stores_[i].hold.IsHeld() ? static_cast<int>(i) : -1;
  // The first entry seen on this file system: the hold is taken now, before
  // the run writes there (a file system without one is not asked again).
  Store store{id, {}};
  if (store.hold.Take(path) && store.hold.Id() != id) store.hold = FileSystemHold();
  stores_.push_back(std::move(store));
  return stores_.back().hold.IsHeld() ? static_cast<int>(stores_.size() - 1) : -1;
}

void DiskChanges::AddFile(const std::string& path) {
  if (!known_.insert("f" + path).second) return;
  files_.push_back(path);
  StoreOf(FileSystemOfFile(path), path);
}

void DiskChanges::AddFolder(const std::string& path) {
  const std::string folder = WithoutTrailingSeparators(path);
  if (!known_.insert("d" + folder).second) return;
  folders_.push_back(folder);
  StoreOf(FileSystemOfFolder(folder), folder);
}

void DiskChanges::AddEntry(const std::string& path) { AddFolder(ParentFolder(path)); }

void DiskChanges::AddPlacement(const std::string& written, const std::string& target, bool replacing,
                               bool required) {
  AddEntry(written);
  AddEntry(target);
  StoreOf(FileSystemOfFile(written), written);
  placements_.push_back({written, target, replacing, required});
}

std::vector<std::string> DiskChanges::Waiting() const {
  std::vector<std::string> waiting;
  for (const auto& placement : placements_) waiting.push_back(placement.written);
  return waiting;
}

std::size_t DiskChanges::HeldFileSystems() const {
  std::size_t held = 0;
  for (const auto& store : stores_) held += store.hold.IsHeld() ? 1 : 0;
  return held;
}

bool DiskChanges::MakeFolder(const std::string& path, std::string* reason) {
  if (!CreateFolder(path)) {
    if (reason) *reason = LastSystemError();
    return false;
  }
  AddEntry(path);
  return true;
}

bool DiskChanges::MakeFolders(const std::string& path, std::string* reason) {
  // The levels that are missing now, deepest first; each one made changes
  // the folder above it.
  std::vector<std::string> missing;
  for (std::string level = WithoutTrailingSeparators(path); !level.empty() && !PathExists(level);) {
    missing.push_back(level);
    const std::string above = ParentFolder(level);
    if (above == level || above == ".") break;
    level = above;
  }
  const bool made = CreateFolders(path);
  if (!made && reason) *reason = LastSystemError();
  for (const auto& level : missing) {
    if (FolderExistsAt(level)) AddEntry(level);
  }
  return made;
}

// The file system is looked up again at the flush: an entry that is no
// longer a file (or a folder) there is left to its own flush, which fails
// and names it, as it would have without the hold.
DiskChanges::Entry DiskChanges::FileEntry(const std::string& path, const std::string& named) {
  const std::uint64_t id = FileSystemOfFile(path);
  int store = -1;
  for (std::size_t i = 0; i < stores_.size(); ++i)
    if (id != 0 && stores_[i].id == id && stores_[i].hold.IsHeld()) store = static_cast<int>(i);
  return {path, named, store, false, path != named};
}

DiskChanges::Entry DiskChanges::FolderEntry(const std::string& path) {
  const std::uint64_t id = FileSystemOfFolder(path);
  int store = -1;
  for (std::size_t i = 0; i < stores_.size(); ++i)
    if (id != 0 && stores_[i].id == id && stores_[i].hold.IsHeld()) store = static_cast<int>(i);
  return {path, path, store, true, false};
}

bool DiskChanges::FlushEntries(const std::vector<Entry>& entries, const std::stop_token& stop) {
  std::vector<int> flushed(stores_.size(), -1);  // -1: not needed, 0: failed, 1: done
  for (const auto& entry : entries) {
    if (entry.store < 0 || flushed[entry.store] >= 0) continue;
    if (stop.stop_requested()) return false;
    flushed[entry.store] = stores_[entry.store].hold.Flush() ? 1 : 0;
  }
  for (const auto& entry : entries) {
    if (entry.store >= 0 && flushed[entry.store] == 1) continue;
    if (stop.stop_requested()) return false;
    if (entry.folder ? FlushFolder(entry.path) : FlushFileAt(entry.path)) continue;
    // A file waiting for its name is not left behind as a finished copy.
    if (entry.waiting) DeleteFileAt(entry.path);
    throw RunError(entry.folder ? UnableToFlushFolder(entry.named) : UnableToFlushFile(entry.named));
  }
  return true;
}

void DiskChanges::Rename(const std::vector<Placement>& placements) {
  for (const auto& placement : placements) {
    if (placement.replacing ? RenameReplacing(placement.written, placement.target)
                            : RenameFile(placement.written, placement.target))
      continue;
    DeleteFileAt(placement.written);
    if (placement.required) throw RunError(UnableToCreate(placement.target));
  }
}

void DiskChanges::PlaceAll() {
  const auto placements = std::move(placements_);
  placements_.clear();
  std::vector<Entry> entries;
  for (const auto& placement : placements) entries.push_back(FileEntry(placement.written, placement.target));
  // The structure copy goes on to its end after a stop, as it always has.
  FlushEntries(entries, std::stop_token());
  Rename(placements);
}

void DiskChanges::FlushAll(std::stop_token stop) {
  const auto files = std::move(files_);
  const auto folders = std::move(folders_);
  const auto placements = std::move(placements_);
  files_.clear();
  folders_.clear();
  placements_.clear();
  known_.clear();

  // The folders that the renames change are flushed after them; everything
  // else goes in the first round, together with the files.
  std::unordered_set<std::string> renamedIn;
  for (const auto& placement : placements) {
    renamedIn.insert(WithoutTrailingSeparators(ParentFolder(placement.written)));
    renamedIn.insert(WithoutTrailingSeparators(ParentFolder(placement.target)));
  }
  std::vector<Entry> first, after;
  for (const auto& file : files) first.push_back(FileEntry(file, file));
  for (const auto& placement : placements) first.push_back(FileEntry(placement.written, placement.target));
  for (const auto& folder : folders) (renamedIn.contains(folder) ? after : first).push_back(FolderEntry(folder));
  for (const auto& folder : renamedIn) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) after.push_back(FolderEntry(folder));
  }

  if (!FlushEntries(first, stop) || stop.stop_requested()) return;
  if (placements.empty()) return;
  Rename(placements);
  // Usually a folder or two: flushed one by one, which costs no more than a
  // flush of the whole file system and leaves out what others wrote there.
  for (auto& entry : after) entry.store = -1;
  FlushEntries(after, stop);
}

}  // namespace sv
