#include "copy/StructureCopy.h"

#include <memory>
#include <utility>

#include "copy/RunError.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextSplit.h"

namespace sv {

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
  DeleteFolderContents(folder);
}

namespace {

// The run's error text for a link of the source that leads out of it.
std::string LeadsOutsideTheDisc(const std::string& link) { return "Link \"" + link + "\" leads outside the disc"; }

}  // namespace

std::uint64_t OpenSourceStream(const SourceTree& tree, SourceFile& stream, const std::string& path) {
  if (const std::string link = tree.LinkLeadingOut(path); !link.empty()) throw RunError(LeadsOutsideTheDisc(link));
  if (!stream.Open(tree, path)) {
    const std::string reason = tree.WhyUnopened(path, stream);
    throw RunError(UnableToOpen(path), reason.empty() ? std::string() : FailureFact(UnableToOpen(path), path, reason));
  }
  const std::int64_t size = stream.Size();
  if (size < 0) throw RunError(StreamReadError);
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

// A file written under its temporary name: removed when the copy does not
// get to its placement.
class PartialFile {
 public:
  explicit PartialFile(std::string path) : path_(std::move(path)) {}
  ~PartialFile() {
    if (!kept_) DeleteFileAt(path_);
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Copies all of `in` into the new, empty `out`: a plain file the fastest way
// the two files allow (sharing their storage, then copying inside the
// kernel), then by reading and writing.
Moved CopyContents(SourceFile& in, File& out, CopyPath path) {
  std::uint64_t done = 0;
  if (File* plain = in.Plain()) {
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
  for (int level = 0; level < 4096 && !at.empty() && !FolderExistsAt(at); ++level) {
    const std::string above = FolderOf(at);
    if (above == at) break;
    at = above;
  }
  return at;
}

struct TreeWalk {
  TreeWalk(const SourceTree& from, DiskChanges& noted, std::string to, CopyPath by)
      : tree(from), changes(noted), path(by), target(std::move(to)) {}
  const SourceTree& tree;
  DiskChanges& changes;
  CopyPath path;
  TreeCopy result;
  std::vector<std::string> ancestors;        // fingerprints of the image folders being walked
  std::vector<FileIdentity> folderAncestors;  // the same for a folder source
  std::string target;                         // where the tree goes
};

// A source folder's own loop check: a folder (reached through a link) that
// is one of those it lies in would be walked for ever.
bool EnterFolder(TreeWalk& walk, const std::string& source) {
  const auto identity = IdentityOf(source);
  if (!identity) {
    walk.folderAncestors.emplace_back();  // the listing tells what is wrong with it
    return true;
  }
  for (const auto& seen : walk.folderAncestors) {
    if (seen == *identity) {
      walk.result.failure = Failure("Folder \"" + source + "\" leads back to a folder it lies in");
      return false;
    }
  }
  walk.folderAncestors.push_back(*identity);
  return true;
}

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
  } else if (!EnterFolder(walk, source)) {
    return false;
  }
  // Written into only when it is a folder of the target's own.
  if (const std::string why = NotOwnFolder(target); !why.empty()) {
    walk.result.failure = Failure("Folder \"" + target + "\" " + why + "; nothing is written into it");
    return false;
  }
  std::vector<FolderEntry> entries;
  if (!tree.ListFolder(source, entries)) {
    const std::string reason = tree.IsImage() ? std::string() : LastSystemError();
    if (tree.IsAbsent(source)) {
      if (tree.IsImage()) walk.ancestors.pop_back();
      else walk.folderAncestors.pop_back();
      return true;  // a folder the source lacks
    }
    walk.result.failure = Failure(UnableToReadFolder(source), reason);
    return false;
  }
  bool folderMade = false;  // once a file has landed, the folder exists
  for (const auto& entry : entries) {
    const std::string from = JoinPath(source, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isLink && !tree.IsImage()) {
      if (const std::string link = tree.LinkLeadingOut(from); !link.empty()) {
        walk.result.failure = Failure(LeadsOutsideTheDisc(link));
        return false;
      }
    }
    if (entry.isFolder) {
      // A link to a folder of the disc is walked as that folder, unless the
      // tree's target lies in it: that is not copied into itself.
      if (entry.isLink && LiesWithin(ExistingFolderOf(walk.target), from)) continue;
      if (!CopyLevel(walk, from, to, depth + 1)) return false;
      continue;
    }
    FileCopy copy = CopySourceFile(tree, from, to, false, !folderMade, walk.changes, walk.path);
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
  else walk.folderAncestors.pop_back();
  return true;
}

}  // namespace

FileCopy CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                        bool replaceExisting, bool createFolders, DiskChanges& changes, CopyPath path) {
  if (const std::string link = tree.LinkLeadingOut(source); !link.empty()) return Failure(LeadsOutsideTheDisc(link));
  if (!replaceExisting && PathExists(target)) {
    FileCopy kept;
    kept.outcome = FileCopy::Outcome::Kept;
    kept.differs = !SameContents(tree, source, target);
    return kept;
  }
  SourceFile in;
  if (!OpenWithRetries(tree, in, source)) {
    // A file the source lacks is no part of the copy; one that is there
    // and cannot be read would be a gap in it.
    if (!tree.IsAbsent(source)) return Failure(UnableToOpen(source), tree.WhyUnopened(source, in));
    FileCopy skipped;
    skipped.outcome = FileCopy::Outcome::Skipped;
    return skipped;
  }
  if (createFolders) {
    const std::string folder = FolderOf(target);
    std::string reason;
    if (!folder.empty() && !FolderExistsAt(folder) && !changes.MakeFolders(folder, &reason))
      return Failure(UnableToCreateFolder(folder), reason);
  }
  // The copy is written under a temporary name and takes its own only when
  // complete and on the disk: a copy cut short by a full disk, a killed run
  // or a power cut must not pass for the finished file, neither for a later
  // run, which keeps the files it finds, nor for a player.
  const std::string written = target + PartialCopySuffix;
  File out;
  if (!out.Create(written)) {
    FileCopy failure = Failure(UnableToCreate(target), out.LastError());
    failure.failed = written;  // the name that the system refused
    return failure;
  }
  changes.AddEntry(written);
  PartialFile partial(written);
  const Moved moved = CopyContents(in, out, path);
  const std::string writeError = out.LastError();
  out.Close();  // before the partial file may go
  if (moved == Moved::ReadFailed) return Failure(UnableToRead(source), in.LastError());
  if (moved == Moved::WriteFailed) return Failure(UnableToWrite(target), writeError);
  partial.Keep();
  changes.AddPlacement(written, target, replaceExisting, true);
  return {};
}

TreeCopy CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                        DiskChanges& changes, CopyPath path) {
  // A target inside the source would be walked into while it is written.
  if (!tree.IsImage() && (PathStartsWith(target, source) || LiesWithin(ExistingFolderOf(target), source))) return {};
  if (const std::string link = tree.LinkLeadingOut(source); !link.empty()) return {{}, Failure(LeadsOutsideTheDisc(link))};
  TreeWalk walk(tree, changes, target, path);
  // A folder below that leads back to one above the walk's start (the
  // backup folder's entry leading to BDMV) is a loop too: the folders from
  // the image's root down to `source` count as walked.
  if (tree.IsImage()) {
    const std::string inner = tree.Inner(source);
    walk.ancestors.push_back(tree.Image().FolderFingerprint(""));
    for (std::size_t cut = inner.find('/'); cut != std::string::npos; cut = inner.find('/', cut + 1))
      walk.ancestors.push_back(tree.Image().FolderFingerprint(inner.substr(0, cut)));
  } else {
    // The same for a folder: the folders from the source down to `source`.
    const std::string& root = tree.Root();
    for (std::size_t cut = root.size(); cut != std::string::npos && cut < source.size();
         cut = source.find_first_of(PathSeparator, cut + 1)) {
      if (const auto identity = IdentityOf(source.substr(0, cut))) walk.folderAncestors.push_back(*identity);
    }
  }
  CopyLevel(walk, source, target, 0);
  return std::move(walk.result);
}

}  // namespace sv
