// Copy paths for Linux: FICLONERANGE shares extents on XFS and btrfs, and
// copy_file_range copies inside the kernel (sharing extents by itself where
// the file system can).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "copy/CopyPaths.h"

namespace sv {

namespace {

int Fd(const File& file) { return static_cast<int>(file.NativeHandle()); }

std::uint64_t BlockSizeOf(const File& file) {
  struct statvfs info {};
  if (::fstatvfs(Fd(file), &info) != 0 || info.f_bsize == 0) return 0;
  return info.f_bsize;
}

constexpr std::uint64_t MaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

std::uint64_t ShareUnit(const File& source, const File& target) {
  if (!source.IsOpen() || !target.IsOpen()) return 0;
  const std::uint64_t sourceUnit = BlockSizeOf(source);
  const std::uint64_t targetUnit = BlockSizeOf(target);
  if (sourceUnit == 0 || targetUnit == 0) return 0;
  return std::max(sourceUnit, targetUnit);
}

bool ShareRange(const File& source, std::uint64_t sourceOffset, File& target, std::uint64_t targetOffset,
                std::uint64_t length) {
  if (!source.IsOpen() || !target.IsOpen() || length == 0) return false;
  if (sourceOffset > MaxOffset - length || targetOffset > MaxOffset - length) return false;
  // The kernel takes the whole range or refuses it: it never shares a part.
  struct file_clone_range range {};
  range.src_fd = Fd(source);
  range.src_offset = sourceOffset;
  range.src_length = length;
  range.dest_offset = targetOffset;
  for (;;) {
    if (::ioctl(Fd(target), FICLONERANGE, &range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::int64_t KernelCopy(const File& source, std::uint64_t sourceOffset, File& target, std::uint64_t targetOffset,
                        std::uint64_t length) {
  if (!source.IsOpen() || !target.IsOpen()) return -1;
  if (length == 0) return 0;
  if (sourceOffset > MaxOffset - length || targetOffset > MaxOffset - length) return -1;
  auto from = static_cast<off_t>(sourceOffset);
  auto to = static_cast<off_t>(targetOffset);
  for (;;) {
    const ssize_t copied = ::copy_file_range(Fd(source), &from, Fd(target), &to, length, 0);
    if (copied >= 0) return copied;
    if (errno != EINTR) return -1;
  }
}

bool StartWriteback(File& file) {
  if (!file.IsOpen()) return false;
  // Only starts the write-out of pages that are dirty and not yet under way;
  // it neither waits for them nor flushes the file's metadata.
  return ::sync_file_range(Fd(file), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
}

std::int64_t FilePosition(const File& file) {
  if (!file.IsOpen()) return -1;
  return ::lseek(Fd(file), 0, SEEK_CUR);
}

}  // namespace sv
