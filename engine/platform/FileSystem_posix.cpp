// File system layer for POSIX systems; the Linux calls are in
// FileSystem_linux.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/FileSystem.h"
#include "platform/Mounts.h"

namespace sv {

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

bool StatAt(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool File::OpenRead(const std::string& path) {
  Close();
  // Only plain files are read. Opening a named pipe without a writer would
  // wait for ever, so the open itself must not wait; the flag is dropped again
  // once the file is known to be a plain one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error_ = static_cast<std::uint32_t>(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    error_ = static_cast<std::uint32_t>(S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd);
    return false;
  }
  handle_ = fd;
  error_ = 0;
  return true;
}

bool File::Create(const std::string& path) {
  Close();
  constexpr int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), flags, 0666);
  // A link of that name is replaced as a link: what it points to stays untouched.
  struct stat info {};
  if (fd < 0 && errno == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
      ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error_ = static_cast<std::uint32_t>(errno);
    return false;
  }
  handle_ = fd;
  error_ = 0;
  return true;
}

void File::Close() {
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = -1;
}

bool File::IsOpen() const { return handle_ >= 0; }

std::int64_t File::Read(void* buffer, std::int64_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const ssize_t got = ::read(Fd(handle_), out + total, static_cast<std::size_t>(count - total));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = static_cast<std::uint32_t>(errno);
      return total > 0 ? total : -1;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

std::int64_t File::Write(const void* buffer, std::int64_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const ssize_t put = ::write(Fd(handle_), in + total, static_cast<std::size_t>(count - total));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error_ = static_cast<std::uint32_t>(errno);
    if (put == 0) error_ = ENOSPC;  // nothing stored and no reason given: no room
    if (put <= 0) break;
    total += put;
  }
  return total;
}

bool File::Seek(std::uint64_t position) {
  if (handle_ < 0) return false;
  if (::lseek(Fd(handle_), static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position)) return true;
  error_ = static_cast<std::uint32_t>(errno);
  return false;
}

std::string File::LastError() const { return error_ == 0 ? std::string() : SystemErrorText(error_); }

std::string SystemErrorText(std::uint32_t code) {
  char text[256] = "";
  // The GNU strerror_r returns its text, which need not be in the buffer.
  return ::strerror_r(static_cast<int>(code), text, sizeof text);
}

std::int64_t File::Size() const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(Fd(handle_), &info) != 0) return -1;
  return info.st_size;
}


bool File::Flush() {
  if (handle_ < 0) return false;
  // The data and what is needed to read it back (the size, the allocation);
  // the times may follow later.
  while (::fdatasync(Fd(handle_)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool FolderExistsAt(const std::string& path) {
  struct stat info {};
  return !path.empty() && StatAt(path, info) && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && StatAt(path, info) && !S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsPlainFileItself(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool LeadsToPlainFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && StatAt(path, info) && S_ISREG(info.st_mode);
}

bool IsAbsent(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

FolderKind FolderKindAt(const std::string& path) {
  struct stat info {};
  if (path.empty()) return FolderKind::Missing;
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FolderKind::Missing : FolderKind::Unknown;
  if (S_ISLNK(info.st_mode)) return FolderKind::Link;
  if (!S_ISDIR(info.st_mode)) return FolderKind::NotFolder;
  return IsMountRootAt(AT_FDCWD, path.c_str()) ? FolderKind::MountPoint : FolderKind::Folder;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
  if (!resolved) return {};
  std::string text = resolved;
  std::free(resolved);
  return text;
}

std::string LastSystemError() { return SystemErrorText(static_cast<std::uint32_t>(errno)); }

bool CreateFolder(const std::string& path) { return !path.empty() && ::mkdir(path.c_str(), 0777) == 0; }

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  if (FolderExistsAt(path)) return true;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (!CreateFolders(trimmed.substr(0, slash))) return false;
  }
  if (CreateFolder(trimmed)) return true;
  const int error = errno;  // the first cause, not what the look that follows says
  if (FolderExistsAt(trimmed)) return true;
  errno = error;
  return false;
}

bool DeleteFileAt(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FlushFileAt(const std::string& path) {
  // Any descriptor of the file will do: the flush covers the file, not the
  // descriptor, and a write-out error that nobody has seen yet is reported
  // to a descriptor opened after it. Not waiting on the open keeps a named
  // pipe put in its place from holding the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  int result = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    while ((result = ::fdatasync(fd)) != 0 && errno == EINTR) {
    }
  }
  ::close(fd);
  return result == 0;
}

bool FlushFolder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
  }
  // A file system that cannot flush a folder (EINVAL) keeps no entries that
  // could be flushed.
  const bool flushed = result == 0 || errno == EINVAL;
  ::close(fd);
  return flushed;
}

std::uint64_t FileSystemOfFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_dev) + 1 : 0;
}

std::uint64_t FileSystemOfFolder(const std::string& path) {
  struct stat info {};
  return StatAt(path, info) && S_ISDIR(info.st_mode) ? static_cast<std::uint64_t>(info.st_dev) + 1 : 0;
}

bool ListFolderAt(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  for (;;) {
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) break;
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = name;
    struct stat info {};
    const std::string path = JoinPath(folder, name);
    if (::lstat(path.c_str(), &info) == 0) {
      entry.isLink = S_ISLNK(info.st_mode);
      if (entry.isLink) ::stat(path.c_str(), &info);
      entry.isFolder = S_ISDIR(info.st_mode);
      entry.size = entry.isFolder ? 0 : static_cast<std::uint64_t>(info.st_size);
    }
    entries.push_back(std::move(entry));
  }
  const int error = errno;  // a failed read is no end of the folder
  ::closedir(dir);
  errno = error;
  return error == 0;
}

std::int64_t FileSizeAt(const std::string& path) {
  struct stat info {};
  if (!StatAt(path, info) || S_ISDIR(info.st_mode)) return -1;
  return info.st_size;
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  File file;
  if (!file.OpenRead(path)) return false;
  contents.clear();
  char buffer[65536];
  for (;;) {
    const std::int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) {
      contents.clear();
      return false;  // a failed read is no end of the file
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

SmallFileRead ReadSmallFile(const std::string& path, std::uint64_t limit, std::string& contents,
                            std::string& reason) {
  contents.clear();
  reason.clear();
  if (path.empty()) return SmallFileRead::Missing;
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return SmallFileRead::Missing;
    reason = SystemErrorText(static_cast<std::uint32_t>(errno));
    return SmallFileRead::Unreadable;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = SystemErrorText(static_cast<std::uint32_t>(errno));
    return SmallFileRead::Unreadable;
  }
  if (S_ISDIR(info.st_mode)) {
    reason = SystemErrorText(EISDIR);
    return SmallFileRead::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    reason = S_ISFIFO(info.st_mode) ? "it is a FIFO, not a plain file" : "it is not a plain file";
    return SmallFileRead::Unreadable;
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) return SmallFileRead::TooLarge;
  // Read to the real end, one byte past the limit at most: the file may
  // have grown since its size was taken.
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = limit + 1 - contents.size();
    const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(room, sizeof buffer)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      reason = SystemErrorText(static_cast<std::uint32_t>(errno));
      contents.clear();
      return SmallFileRead::Unreadable;
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
    if (contents.size() > limit) {
      contents.clear();
      return SmallFileRead::TooLarge;
    }
  }
  return SmallFileRead::Read;
}

bool NamesMayHoldQuotes() { return true; }

namespace {

std::optional<FileIdentity> IdentityOfStat(int result, const struct stat& info) {
  if (result != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Removes everything inside the open folder `dir`; the descriptor is used up.
bool EmptyOpenFolder(int dir) {
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return false;
  }
  // The names first: removing entries while reading the folder may skip some.
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* item = ::readdir(listing)) {
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) names.emplace_back(item->d_name);
  }
  bool removed = errno == 0;
  for (std::size_t i = 0; removed && i < names.size(); ++i) {
    const char* name = names[i].c_str();
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      removed = false;
    } else if (S_ISDIR(info.st_mode)) {
      // Another file system, or another mount of this one, is not ours to empty.
      if (IsMountRootAt(dir, name)) {
        removed = false;
        break;
      }
      // Entered by its descriptor only: a folder swapped for a link in the
      // meantime fails to open here instead of being followed.
      const int inner = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      removed = inner >= 0 && EmptyOpenFolder(inner) && ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
    } else {
      removed = ::unlinkat(dir, name, 0) == 0;  // a link goes as a link
    }
  }
  ::closedir(listing);
  return removed;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  return IdentityOfStat(path.empty() ? -1 : ::stat(path.c_str(), &info), info);
}

std::optional<FileIdentity> IdentityOf(const File& file) {
  struct stat info {};
  return IdentityOfStat(file.IsOpen() ? ::fstat(Fd(file.NativeHandle()), &info) : -1, info);
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  const auto wanted = IdentityOf(folder);
  auto current = IdentityOf(path);
  if (!wanted || !current) return false;
  // "<path>/.." is the real parent, whatever links the path went through.
  std::string at = path;
  for (int level = 0; level < 4096; ++level) {
    if (*current == *wanted) return true;
    at += "/..";
    const auto parent = IdentityOf(at);
    if (!parent || *parent == *current) return false;  // the root
    current = parent;
  }
  return false;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(Fd(handle_));
}

FolderLock::Result FolderLock::Take(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Failed;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool inUse = errno == EWOULDBLOCK;
    ::close(fd);
    return inUse ? Result::InUse : Result::Failed;
  }
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = fd;
  return Result::Taken;
}

std::string StoredName(const std::string& name) { return name; }

std::uint64_t MaxFileSizeIn(const std::string& folder) {
  errno = 0;
  const long bits = ::pathconf(folder.c_str(), _PC_FILESIZEBITS);
  if (bits <= 1 || bits >= 64) return UINT64_MAX;
  return (std::uint64_t{1} << (bits - 1)) - 1;  // sizes are signed
}

namespace {

// The first mount point below the open folder `dir` (named `path`); the
// descriptor is used up.
std::string MountPointInOpenFolder(int dir, const std::string& path, int depth) {
  DIR* listing = ::fdopendir(dir);
  if (!listing) {
    ::close(dir);
    return {};
  }
  std::vector<std::string> folders;
  while (const dirent* item = ::readdir(listing)) {
    const char* name = item->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) continue;
    if (IsMountRootAt(dir, name)) {
      std::string found = JoinPath(path, name);  // before the listing, which holds the name, is closed
      ::closedir(listing);
      return found;
    }
    folders.emplace_back(name);
  }
  std::string found;
  for (std::size_t i = 0; found.empty() && depth < 4096 && i < folders.size(); ++i) {
    const int inner = ::openat(dir, folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) found = MountPointInOpenFolder(inner, JoinPath(path, folders[i]), depth + 1);
  }
  ::closedir(listing);
  return found;
}

}  // namespace

std::string MountPointBelow(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return dir >= 0 ? MountPointInOpenFolder(dir, folder, 0) : std::string();
}

bool DeleteFolderContents(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return dir >= 0 && EmptyOpenFolder(dir);
}

}  // namespace sv
