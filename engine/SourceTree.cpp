#include "SourceTree.h"

#include <memory>

#include "FileOps.h"
#include "WorkerError.h"

namespace sv {

SourceTree::Kind SourceTree::Open(const std::string& path) {
  root_ = path;
  if (DirectoryExists(path)) return Kind::Folder;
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
  if (path.size() <= root_.size() + 1 || path.compare(0, root_.size(), root_) != 0 ||
      !IsPathSeparator(path[root_.size()]))
    return {};
  std::string inner = path.substr(root_.size() + 1);
  for (char& c : inner)
    if (IsPathSeparator(c)) c = '/';
  return inner;
}

bool SourceTree::FolderExists(const std::string& path) const {
  if (!IsImage()) return DirectoryExists(path);
  const std::string inner = Inner(path);
  return !inner.empty() && image_.FolderExists(inner);
}

bool SourceTree::FileExists(const std::string& path) const {
  if (!IsImage()) return sv::FileExists(path);
  const std::string inner = Inner(path);
  return !inner.empty() && image_.FileExists(inner);
}

bool SourceTree::ListFolder(const std::string& path, std::vector<DirEntry>& entries) const {
  if (!IsImage()) return ListDirectory(path, entries);
  const std::string inner = Inner(path);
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
  Close();
  if (!tree.IsImage()) return file_.OpenRead(path);
  const std::string inner = tree.Inner(path);
  return !inner.empty() && imageFile_.Open(tree.Image(), inner);
}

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

std::uint64_t OpenSourceStream(const SourceTree& tree, SourceFile& stream, const std::string& path) {
  if (!stream.Open(tree, path)) throw WorkerError(UnableToOpen(path));
  const std::int64_t size = stream.Size();
  if (size < 0) throw WorkerError(StreamReadError);
  return static_cast<std::uint64_t>(size);
}

namespace {

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of(PathSeparator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Walks one folder level of the image, at most ImageMaxDepth deep: a
// directory that holds itself (a loop in a hostile image) ends there.
int CopyImageLevel(const SourceTree& tree, const std::string& source, const std::string& target, int depth,
                   DiskChanges& changes) {
  std::vector<DirEntry> entries;
  if (depth > ImageMaxDepth || !tree.ListFolder(source, entries)) return 0;
  int failures = 0;
  bool folderMade = false;
  for (const auto& entry : entries) {
    const std::string from = JoinPath(source, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isDirectory) {
      failures += CopyImageLevel(tree, from, to, depth + 1, changes);
    } else if (CopySourceFile(tree, from, to, false, !folderMade, changes)) {
      folderMade = true;
    } else {
      ++failures;
    }
  }
  return failures;
}

}  // namespace

bool CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                    bool replaceExisting, bool createFolders, DiskChanges& changes) {
  if (!tree.IsImage()) return CopySingleFile(source, target, replaceExisting, createFolders, changes);
  if (!replaceExisting && PathExists(target)) return false;
  SourceFile in;
  if (!in.Open(tree, source)) return false;
  if (createFolders) {
    const std::string folder = FolderOf(target);
    if (!folder.empty() && !DirectoryExists(folder) && !changes.MakeFolders(folder)) return false;
  }
  const std::string written = target + PartialCopySuffix;
  File out;
  if (!out.Create(written)) return false;
  changes.AddEntry(written);

  constexpr std::int64_t bufferSize = 256 * 1024;
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  for (;;) {
    const std::int64_t got = in.Read(buffer.get(), bufferSize);
    if (got < 0) {
      out.Close();
      DeleteFileAt(written);
      throw WorkerError(UnableToRead(source));
    }
    if (got == 0) break;
    if (out.Write(buffer.get(), got) != got) {
      out.Close();
      DeleteFileAt(written);
      return false;
    }
  }
  out.Close();
  changes.AddPlacement(written, target, replaceExisting, false);
  return true;
}

bool CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                    DiskChanges& changes) {
  if (!tree.IsImage()) return CopyFolderTree(source, target, changes);
  return CopyImageLevel(tree, source, target, 0, changes) == 0;
}

}  // namespace sv
