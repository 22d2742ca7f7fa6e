/*
 * Gives a copy run one view of its source, whether that is a folder on disk or the file system of
 * a disc image. SourceTree::Open settles the kind and comes before all else; the queries then
 * branch on IsImage, passing folder paths to the platform layer unchanged and image paths through
 * Inner. SourceFile makes the same choice for one stream file and keeps a pointer to its tree,
 * which must outlive it.
 */
#include "disc/SourceTree.h"


namespace sv {

SourceTree::Kind SourceTree::Open(const std::string& path) {
  root_ = path;
  resolvedRoot_.clear();
  if (FolderExistsAt(path)) {
    resolvedRoot_ = ResolvedPath(path);
    return Kind::Folder;
  }
  switch (image_.Open(path)) {
    case DiscImage::OpenResult::Ok:
      return Kind::Image;
    case DiscImage::OpenResult::NotUdf:
      return Kind::NoImage;
    case DiscImage::OpenResult::NotFound:
      break;
  }
  return Kind::Missing;
}

std::string SourceTree::Inner(const std::string& path) const {
  // With root "/d/a.iso", "/d/a.iso/BDMV" gives "BDMV", while "/d/a.iso2/x" fails the separator
  // test and "/d/a.iso/" is too short.
  if (path.size() <= root_.size() + 1 || path.compare(0, root_.size(), root_) != 0 ||
      !IsPathSeparator(path[root_.size()]))
    return {};
  std::string inner = path.substr(root_.size() + 1);
  for (char& c : inner)
    if (IsPathSeparator(c)) c = '/';
  return inner;
}

bool SourceTree::IsAbsent(const std::string& path) const {
  // Without the sv:: the name would find this member and call itself for ever.
  if (!IsImage()) return sv::IsAbsent(path);
  return !FolderExists(path) && !FileExists(path);
}

std::string SourceTree::WhyUnopened(const std::string& path, const SourceFile& file) const {
  if (FolderExists(path)) return "it is a folder";
  if (!IsImage() && !LeadsToPlainFile(path) && FileExists(path)) return "it is not a plain file";
  return file.LastError();
}

namespace {

// Compares whole names: "/d/ab" is not within "/d/a". A folder such as "/" already ends in its
// separator, so any name may follow. `folder` must not be empty, because back() is read.
bool Within(const std::string& path, const std::string& folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || IsPathSeparator(folder.back()) || IsPathSeparator(path[folder.size()]);
}

}  // namespace

std::string SourceTree::LinkLeadingOut(const std::string& path) const {
  if (IsImage() || resolvedRoot_.empty() || path.size() <= root_.size() || path.compare(0, root_.size(), root_) != 0)
    return {};
  // Each name below the source in turn, from the top.
  for (std::size_t at = root_.size(); at != std::string::npos;) {
    // Root "/d" and path "/d/BDMV/STREAM" test "/d/BDMV", then the whole path, where `next` is
    // npos and ends the loop.
    const std::size_t next = path.find_first_of(PathSeparator == '/' ? "/" : "\\/", at + 1);
    const std::string level = path.substr(0, next);
    if (level.size() > root_.size() && IsLink(level)) {
      const std::string leadsTo = ResolvedPath(level);
      // Compared with the resolved root, so a source that is itself reached through a link still
      // contains its own files.
      if (leadsTo.empty() || !Within(leadsTo, resolvedRoot_)) return level;
    }
    at = next;
  }
  return {};
}

bool SourceTree::FolderExists(const std::string& path) const {
  if (!IsImage()) return FolderExistsAt(path);
  const std::string inner = Inner(path);
  return !inner.empty() && image_.FolderExists(inner);
}

bool SourceTree::FileExists(const std::string& path) const {
  if (!IsImage()) return sv::FileExists(path);
  const std::string inner = Inner(path);
  return !inner.empty() && image_.FileExists(inner);
}

bool SourceTree::ListFolder(const std::string& path, std::vector<FolderEntry>& entries) const {
  if (!IsImage()) return ListFolderAt(path, entries);
  const std::string inner = Inner(path);
  // Cleared first, so a path without an inner part leaves no earlier entries behind.
  entries.clear();
  return !inner.empty() && image_.ListFolder(inner, entries);
}

bool SourceTree::ReadWholeFile(const std::string& path, std::string& contents) const {
  if (!IsImage()) return sv::ReadWholeFile(path, contents);
  const std::string inner = Inner(path);
  contents.clear();
  return !inner.empty() && image_.ReadWholeFile(inner, contents);
}

bool SourceFile::Open(const SourceTree& tree, const std::string& path) {
  // Size, Seek and Read prefer an open image file, so one left open would hide a newly opened
  // plain file.
  Close();
  path_ = path;
  tree_ = &tree;
  if (!tree.IsImage()) return file_.OpenRead(path);
  const std::string inner = tree.Inner(path);
  return !inner.empty() && imageFile_.Open(tree.Image(), inner);
}

// The path and tree stay set, so Path and LastError still answer afterwards.
void SourceFile::Close() {
  file_.Close();
  imageFile_.Close();
}

std::int64_t SourceFile::Size() const { return imageFile_.IsOpen() ? imageFile_.Size() : file_.Size(); }

bool SourceFile::Seek(std::uint64_t position) {
  return imageFile_.IsOpen() ? imageFile_.Seek(position) : file_.Seek(position);
}

std::int64_t SourceFile::Read(void* buffer, std::int64_t count) {
  return imageFile_.IsOpen() ? imageFile_.Read(buffer, count) : file_.Read(buffer, count);
}

}  // namespace sv
