// Copy paths for Windows: FSCTL_DUPLICATE_EXTENTS_TO_FILE shares clusters on
// volumes that count block references (ReFS, Dev Drive). Windows offers no
// in-kernel copy of a byte range between two open files, so the kernel path
// declines and the plain loop copies instead.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <limits>

#include "copy/CopyPaths.h"

// Older SDK headers, mingw-w64's among them, lack these.
#ifndef FILE_SUPPORTS_BLOCK_REFCOUNTING
#define FILE_SUPPORTS_BLOCK_REFCOUNTING 0x08000000
#endif
#ifndef FSCTL_GET_INTEGRITY_INFORMATION
#define FSCTL_GET_INTEGRITY_INFORMATION CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 159, METHOD_BUFFERED, FILE_ANY_ACCESS)
#endif
#ifndef FSCTL_DUPLICATE_EXTENTS_TO_FILE
#define FSCTL_DUPLICATE_EXTENTS_TO_FILE CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA)
#endif

namespace sv {

namespace {

HANDLE AsHandle(const File& file) { return reinterpret_cast<HANDLE>(file.NativeHandle()); }

// The input of FSCTL_DUPLICATE_EXTENTS_TO_FILE. The offsets are 8-byte
// aligned in the system's layout, also after a 4-byte handle.
struct DuplicateExtents {
  HANDLE sourceHandle;
  alignas(8) LARGE_INTEGER sourceOffset;
  alignas(8) LARGE_INTEGER targetOffset;
  alignas(8) LARGE_INTEGER byteCount;
};
static_assert(offsetof(DuplicateExtents, sourceOffset) == 8 && sizeof(DuplicateExtents) == 32);

// The output of FSCTL_GET_INTEGRITY_INFORMATION; its last field is the
// volume's cluster size.
struct IntegrityInformation {
  WORD checksumAlgorithm;
  WORD reserved;
  DWORD flags;
  DWORD checksumChunkSize;
  DWORD clusterSize;
};

bool VolumeOf(HANDLE file, DWORD& serial, DWORD& flags) {
  return GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, &flags, nullptr, 0) != 0;
}

bool SetEndOfFileAt(HANDLE file, std::uint64_t size) {
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(file, FileEndOfFileInfo, &info, sizeof info) != 0;
}

constexpr std::uint64_t MaxOffset = static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max());

}  // namespace

std::uint64_t ShareUnit(const File& source, const File& target) {
  if (!source.IsOpen() || !target.IsOpen()) return 0;
  DWORD sourceSerial = 0, sourceFlags = 0, targetSerial = 0, targetFlags = 0;
  if (!VolumeOf(AsHandle(source), sourceSerial, sourceFlags) || !VolumeOf(AsHandle(target), targetSerial, targetFlags))
    return 0;
  // Clusters are shared only within one volume that counts their references.
  if (sourceSerial != targetSerial || !(sourceFlags & FILE_SUPPORTS_BLOCK_REFCOUNTING) ||
      !(targetFlags & FILE_SUPPORTS_BLOCK_REFCOUNTING))
    return 0;
  IntegrityInformation integrity{};
  DWORD returned = 0;
  if (!DeviceIoControl(AsHandle(source), FSCTL_GET_INTEGRITY_INFORMATION, nullptr, 0, &integrity, sizeof integrity,
                       &returned, nullptr))
    return 0;
  return integrity.clusterSize;
}

bool ShareRange(const File& source, std::uint64_t sourceOffset, File& target, std::uint64_t targetOffset,
                std::uint64_t length) {
  if (!source.IsOpen() || !target.IsOpen() || length == 0) return false;
  if (sourceOffset > MaxOffset - length || targetOffset > MaxOffset - length) return false;
  const std::uint64_t unit = ShareUnit(source, target);
  if (unit == 0) return false;
  const std::int64_t targetSize = target.Size();
  if (targetSize < 0) return false;

  // The target must already reach the end of the range. It is extended to the
  // range's end and no further, and a tail that ends inside its last cluster
  // is shared as the whole cluster, of which the file keeps only its part.
  const std::uint64_t end = targetOffset + length;
  if (length % unit != 0 && end < static_cast<std::uint64_t>(targetSize)) return false;
  const bool grows = end > static_cast<std::uint64_t>(targetSize);
  if (grows && !SetEndOfFileAt(AsHandle(target), end)) return false;
  DuplicateExtents request{};
  request.sourceHandle = AsHandle(source);
  request.sourceOffset.QuadPart = static_cast<LONGLONG>(sourceOffset);
  request.targetOffset.QuadPart = static_cast<LONGLONG>(targetOffset);
  request.byteCount.QuadPart = static_cast<LONGLONG>((length + unit - 1) / unit * unit);
  DWORD returned = 0;
  if (DeviceIoControl(AsHandle(target), FSCTL_DUPLICATE_EXTENTS_TO_FILE, &request, sizeof request, nullptr, 0,
                      &returned, nullptr))
    return true;
  if (grows) SetEndOfFileAt(AsHandle(target), static_cast<std::uint64_t>(targetSize));
  return false;
}

std::int64_t KernelCopy(const File&, std::uint64_t, File&, std::uint64_t, std::uint64_t) { return -1; }

// Windows has no request to start a file's write-out without waiting for it
// (FlushFileBuffers waits), so the system's lazy writer keeps that job.
bool StartWriteback(File&) { return false; }

std::int64_t FilePosition(const File& file) {
  if (!file.IsOpen()) return -1;
  LARGE_INTEGER zero{}, position{};
  if (!SetFilePointerEx(AsHandle(file), zero, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

}  // namespace sv
