#include "SourceTree.h"

#include <memory>

#include "WorkerError.h"
#include "fastcopy.h"
#include "system.h"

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
  path_ = path;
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

bool OpenWithRetries(const SourceTree& tree, SourceFile& file, const std::string& path) {
  const int attempts = tree.IsImage() ? 1 : 3;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) SleepMilliseconds(10);
    if (file.Open(tree, path)) return true;
  }
  return false;
}

FileCopy Failure(std::string error, std::string reason = {}) {
  FileCopy result;
  result.outcome = FileCopy::Outcome::Failed;
  result.error = std::move(error);
  result.reason = std::move(reason);
  return result;
}

enum class Moved { All, ReadFailed, WriteFailed };

// Copies all of `in` into the new, empty `out`: a plain file the fastest way
// the two files allow (sharing their storage, then copying inside the
// kernel), then by reading and writing.
Moved CopyContents(SourceFile& in, File& out) {
  std::uint64_t done = 0;
  if (File* plain = in.Plain()) {
    const CopyPath path = CopyPathFromEnvironment();
    // A whole file ends at its end: its range needs no alignment.
    const std::int64_t size = plain->Size();
    if (size > 0 && MayShare(path) && ShareRange(*plain, 0, out, 0, static_cast<std::uint64_t>(size)))
      return Moved::All;
    // Files that tell no size (some system files) are read until they end.
    if (size > 0 && MayKernelCopy(path)) {
      constexpr std::uint64_t piece = std::uint64_t{1} << 30;
      for (;;) {
        const std::int64_t copied = KernelCopy(*plain, done, out, done, piece);
        if (copied <= 0) break;  // the end, or what is left goes the plain way
        done += static_cast<std::uint64_t>(copied);
      }
      if (done >= static_cast<std::uint64_t>(size)) return Moved::All;
      if (!plain->Seek(done)) return Moved::ReadFailed;
      if (!out.Seek(done)) return Moved::WriteFailed;
    }
  }
  // Navigation files are small: a modest buffer, not filled before use.
  constexpr std::int64_t bufferSize = 256 * 1024;
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  for (;;) {
    const std::int64_t got = in.Read(buffer.get(), bufferSize);
    if (got < 0) return Moved::ReadFailed;  // a failed read is no end of the file
    if (got == 0) return Moved::All;
    if (out.Write(buffer.get(), got) != got) return Moved::WriteFailed;
  }
}

// True when the source file and the kept target hold the same bytes; false
// also when either cannot be read.
bool SameContents(const SourceTree& tree, const std::string& source, const std::string& target) {
  SourceFile in;
  File kept;
  if (!in.Open(tree, source) || !kept.OpenRead(target) || in.Size() != kept.Size()) return false;
  constexpr std::int64_t bufferSize = 64 * 1024;
  std::string a(bufferSize, '\0'), b(bufferSize, '\0');
  for (;;) {
    const std::int64_t gotA = in.Read(a.data(), bufferSize);
    const std::int64_t gotB = kept.Read(b.data(), bufferSize);
    if (gotA < 0 || gotB < 0 || gotA != gotB) return false;
    if (gotA == 0) return true;
    if (a.compare(0, static_cast<std::size_t>(gotA), b, 0, static_cast<std::size_t>(gotB)) != 0) return false;
  }
}

// The nearest folder of `path` that exists: what the copy will write below.
std::string ExistingFolderOf(const std::string& path) {
  std::string at = path;
  for (int level = 0; level < 4096 && !at.empty() && !DirectoryExists(at); ++level) {
    const std::string above = FolderOf(at);
    if (above == at) break;
    at = above;
  }
  return at;
}

struct TreeWalk {
  const SourceTree& tree;
  DiskChanges& changes;
  TreeCopy result;
  std::vector<std::string> ancestors;  // fingerprints of the image folders being walked
};

// Walks one folder level; false once a failure ends the walk.
bool CopyLevel(TreeWalk& walk, const std::string& source, const std::string& target, int depth) {
  const SourceTree& tree = walk.tree;
  if (tree.IsImage()) {
    if (depth > ImageMaxDepth)
      walk.result.failure = Failure("Folder \"" + tree.Image().DisplayPath(tree.Inner(source)) +
                                    "\" lies too deep in the image");
    const std::string fingerprint = tree.Image().FolderFingerprint(tree.Inner(source));
    if (!fingerprint.empty()) {
      for (const auto& seen : walk.ancestors) {
        if (seen == fingerprint)
          walk.result.failure = Failure("Folder \"" + tree.Image().DisplayPath(tree.Inner(source)) +
                                        "\" leads back to a folder it lies in");
      }
    }
    if (walk.result.Failed()) return false;
    walk.ancestors.push_back(fingerprint);
  }
  std::vector<DirEntry> entries;
  if (!tree.ListFolder(source, entries)) {
    if (tree.IsImage()) walk.ancestors.pop_back();
    return true;  // a folder the source lacks
  }
  bool folderMade = false;  // once a file has landed, the folder exists
  for (const auto& entry : entries) {
    const std::string from = JoinPath(source, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isDirectory) {
      if (!entry.isLink && !CopyLevel(walk, from, to, depth + 1)) return false;
      continue;
    }
    FileCopy copy = CopySourceFile(tree, from, to, false, !folderMade, walk.changes);
    switch (copy.outcome) {
      case FileCopy::Outcome::Copied:
        folderMade = true;
        break;
      case FileCopy::Outcome::Kept:
        if (copy.differs) walk.result.keptDiffering.push_back(to);
        break;
      case FileCopy::Outcome::Skipped:
        break;
      case FileCopy::Outcome::Failed:
        walk.result.failure = std::move(copy);
        return false;
    }
  }
  if (tree.IsImage()) walk.ancestors.pop_back();
  return true;
}

}  // namespace

FileCopy CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                        bool replaceExisting, bool createFolders, DiskChanges& changes) {
  if (!replaceExisting && PathExists(target)) {
    FileCopy kept;
    kept.outcome = FileCopy::Outcome::Kept;
    kept.differs = !SameContents(tree, source, target);
    return kept;
  }
  SourceFile in;
  if (!OpenWithRetries(tree, in, source)) {
    FileCopy skipped;
    skipped.outcome = FileCopy::Outcome::Skipped;
    return skipped;
  }
  if (createFolders) {
    const std::string folder = FolderOf(target);
    if (!folder.empty() && !DirectoryExists(folder) && !changes.MakeFolders(folder))
      return Failure(UnableToCreateFolder(folder));
  }
  // The copy is written under a temporary name and takes its own only when
  // complete and on the disk: a copy cut short by a full disk, a killed run
  // or a power cut must not pass for the finished file, neither for a later
  // run, which keeps the files it finds, nor for a player.
  const std::string written = target + PartialCopySuffix;
  File out;
  if (!out.Create(written)) return Failure(UnableToCreate(target), out.LastError());
  changes.AddEntry(written);
  const Moved moved = CopyContents(in, out);
  const std::string writeError = out.LastError();
  out.Close();
  if (moved != Moved::All) {
    DeleteFileAt(written);
    if (moved == Moved::ReadFailed) return Failure(UnableToRead(source), in.LastError());
    return Failure(UnableToWrite(target), writeError);
  }
  changes.AddPlacement(written, target, replaceExisting, true);
  return {};
}

TreeCopy CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                        DiskChanges& changes) {
  // A target inside the source would be walked into while it is written.
  if (!tree.IsImage() && (PathStartsWith(target, source) || LiesWithin(ExistingFolderOf(target), source))) return {};
  TreeWalk walk{tree, changes, {}, {}};
  CopyLevel(walk, source, target, 0);
  return std::move(walk.result);
}

}  // namespace sv
