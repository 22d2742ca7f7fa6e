#include "FileOps.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "fastcopy.h"
#include "files.h"
#include "system.h"

namespace sv {

namespace {

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool OpenWithRetries(File& file, const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (file.OpenRead(path)) return true;
    SleepMilliseconds(10);
  }
  return false;
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of(PathSeparator);
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Walks one folder level; returns the number of files that failed to copy.
int CopyFolderLevel(const std::string& source, const std::string& target, DiskChanges& changes) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(source, entries)) return 0;
  int failures = 0;
  bool folderMade = false;  // once a file has landed, the folder exists
  for (const auto& entry : entries) {
    const std::string from = JoinPath(source, entry.name);
    const std::string to = JoinPath(target, entry.name);
    if (entry.isDirectory) {
      if (!entry.isLink) failures += CopyFolderLevel(from, to, changes);
    } else if (CopySingleFile(from, to, false, !folderMade, changes)) {
      folderMade = true;
    } else {
      ++failures;
    }
  }
  return failures;
}

// Copies all of `in` into the new, empty `out` the fastest way the two files
// allow: sharing their storage, then copying inside the kernel, then reading
// and writing. False when a write came up short.
bool CopyContents(File& in, File& out, CopyPath path) {
  // A whole file ends at its end: its range needs no alignment.
  const std::int64_t size = in.Size();
  if (size > 0 && MayShare(path) && ShareRange(in, 0, out, 0, static_cast<std::uint64_t>(size))) return true;

  // Files that tell no size (some system files) are read until they end.
  std::uint64_t done = 0;
  if (size > 0 && MayKernelCopy(path)) {
    constexpr std::uint64_t piece = std::uint64_t{1} << 30;
    for (;;) {
      const std::int64_t copied = KernelCopy(in, done, out, done, piece);
      if (copied <= 0) break;  // the end, or what is left goes the plain way
      done += static_cast<std::uint64_t>(copied);
    }
    if (done >= static_cast<std::uint64_t>(size)) return true;
    if (!in.Seek(done) || !out.Seek(done)) return false;
  }

  // Navigation files are small: a modest buffer, not filled before use.
  constexpr std::int64_t bufferSize = 256 * 1024;
  const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
  for (;;) {
    const std::int64_t got = in.Read(buffer.get(), bufferSize);
    if (got <= 0) return true;
    if (out.Write(buffer.get(), got) != got) return false;
  }
}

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

bool CopySingleFile(const std::string& source, const std::string& target, bool replaceExisting,
                    bool createFolders, DiskChanges& changes) {
  if (!replaceExisting && PathExists(target)) return false;
  if (createFolders) {
    const std::string folder = FolderOf(target);
    if (!folder.empty() && !DirectoryExists(folder) && !changes.MakeFolders(folder)) return false;
  }
  File in;
  if (!OpenWithRetries(in, source)) return false;
  // The copy is written under a temporary name and takes its own only when
  // complete and on the disk: a copy cut short by a full disk, a killed run
  // or a power cut must not pass for the finished file, neither for a later
  // run, which keeps the files it finds, nor for a player.
  const std::string written = target + PartialCopySuffix;
  File out;
  if (!out.Create(written)) return false;
  changes.AddEntry(written);

  const bool complete = CopyContents(in, out, CopyPathFromEnvironment());
  out.Close();
  if (!complete) {
    DeleteFileAt(written);
    return false;
  }
  changes.AddPlacement(written, target, replaceExisting, false);
  return true;
}

bool CopyFolderTree(const std::string& source, const std::string& target, DiskChanges& changes) {
  // A target inside the source would be walked into while it is written.
  if (PathStartsWith(target, source)) return false;
  return CopyFolderLevel(source, target, changes) == 0;
}

namespace {

// False when an entry could not be removed; the walk stops there.
bool EmptyFolderLevel(const std::string& folder) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(folder, entries)) return false;
  for (const auto& entry : entries) {
    const std::string path = JoinPath(folder, entry.name);
    if (entry.isDirectory && !entry.isLink) {
      if (!EmptyFolderLevel(path) || !RemoveDir(path)) return false;
    } else if (!DeleteFileAt(path)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Only the folder's own entries need to be flushed: those of its subfolders
// are gone with them.
void EmptyFolder(const std::string& folder, DiskChanges& changes) {
  changes.AddFolder(folder);
  EmptyFolderLevel(folder);
}

}  // namespace sv
