// The file layer's Linux calls: reads past the page cache (O_DIRECT, the
// cachestat call), transparent large pages for the read-ahead's memory, the
// rename that never replaces (renameat2) and the flush of a whole file
// system (syncfs). The rest of the file layer is in FileSystem_posix.cpp.
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/FileSystem.h"

namespace sv {

namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

namespace {

// True when every page of the range is in the page cache, or when that
// cannot be told (cachestat, Linux 6.5 on): the bytes are then read through
// the cache, as always.
bool AllCached(int fd, std::uint64_t offset, std::uint64_t count) {
#ifndef __NR_cachestat
  constexpr long __NR_cachestat = 451;  // the same number on every architecture
#endif
  static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  struct {
    std::uint64_t offset, length;
  } range{offset, count};
  struct {
    std::uint64_t cached, dirty, underWriteback, evicted, recentlyEvicted;
  } state{};
  if (::syscall(__NR_cachestat, fd, &range, &state, 0) != 0) return true;
  const std::uint64_t pages = (offset + count + page - 1) / page - offset / page;
  return state.cached >= pages;
}

}  // namespace

std::int64_t File::ReadUncached(void* buffer, std::int64_t count) {
  if (handle_ < 0 || count <= 0) return 0;
  const int fd = Fd(handle_);
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  constexpr auto align = static_cast<off_t>(UncachedAlignment);
  if (at < 0 || at % align != 0 || reinterpret_cast<std::uintptr_t>(buffer) % UncachedAlignment != 0 ||
      AllCached(fd, static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(count)))
    return Read(buffer, count);
  // O_DIRECT only for this read: everything else reads the file as before.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return Read(buffer, count);
  auto* out = static_cast<char*>(buffer);
  const std::int64_t rounded = (count + align - 1) / align * align;
  std::int64_t total = 0;
  bool refused = false;
  while (total < rounded) {
    const ssize_t got = ::pread(fd, out + total, static_cast<std::size_t>(rounded - total), at + total);
    if (got < 0 && errno == EINTR) continue;
    refused = got < 0 && errno == EINVAL;  // this file system takes no such read
    if (got <= 0) break;
    total += got;
    if (got % align != 0) break;  // the file's end
  }
  ::fcntl(fd, F_SETFL, flags);
  total = std::min(total, count);
  if (::lseek(fd, at + total, SEEK_SET) != at + total) return 0;
  if (refused) return total + Read(out + total, count - total);
  return total;
}

bool File::InCache(std::uint64_t offset, std::uint64_t length) const {
  return handle_ < 0 || length == 0 || AllCached(Fd(handle_), offset, length);
}

ReadMemory::ReadMemory(std::uint64_t size) {
  constexpr std::size_t largePage = 2 << 20;
  const std::size_t rounded = (static_cast<std::size_t>(size) + largePage - 1) / largePage * largePage;
  void* memory = nullptr;
  if (::posix_memalign(&memory, largePage, rounded) != 0) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(memory);
  // Transparent large pages: "never" leaves the request unheard.
  std::string mode;
  suitsUncached_ = ::madvise(memory, rounded, MADV_HUGEPAGE) == 0 &&
                   ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled", mode) &&
                   mode.find("[never]") == std::string::npos;
}

ReadMemory::~ReadMemory() { std::free(data_); }

bool RenameFile(const std::string& from, const std::string& to) {
  // Like the Windows rename: never replaces an existing file.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (PathExists(to)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

// syncfs reports failed write-outs from Linux 5.8 on; before, it returned 0
// whatever happened, and only a flush of each file could tell.
bool SyncfsReportsFailures() {
  static const bool reports = [] {
    struct utsname system {};
    if (::uname(&system) != 0) return false;
    unsigned major = 0, minor = 0;
    if (std::sscanf(system.release, "%u.%u", &major, &minor) != 2) return false;
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return reports;
}

}  // namespace

FileSystemHold::~FileSystemHold() { Release(); }

FileSystemHold::FileSystemHold(FileSystemHold&& other) noexcept : handle_(other.handle_), id_(other.id_) {
  other.handle_ = -1;
  other.id_ = 0;
}

FileSystemHold& FileSystemHold::operator=(FileSystemHold&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    id_ = other.id_;
    other.handle_ = -1;
    other.id_ = 0;
  }
  return *this;
}

void FileSystemHold::Release() {
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = -1;
  id_ = 0;
}

bool FileSystemHold::Take(const std::string& path) {
  Release();
  if (!SyncfsReportsFailures()) return false;
  // Any descriptor on the file system will do. The failures that syncfs
  // reports are those since the descriptor was opened (or not yet seen by
  // anyone), so it is opened before the run writes there. Not waiting on the
  // open keeps a named pipe from holding the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  id_ = static_cast<std::uint64_t>(info.st_dev) + 1;
  return true;
}

bool FileSystemHold::Flush() {
  if (handle_ < 0) return false;
  int result;
  while ((result = ::syncfs(Fd(handle_))) != 0 && errno == EINTR) {
  }
  return result == 0;
}

}  // namespace sv
