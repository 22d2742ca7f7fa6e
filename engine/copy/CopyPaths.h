// Copy paths below the block copy's read and write: extent sharing and the
// in-kernel copy. The chunk copier chooses among them piece by piece
// (ChunkCopier::CopyPiece); this header is the platform side of that choice.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/FileSystem.h"

namespace sv {

// Which copy paths a worker may use. Auto tries extent sharing, then the
// in-kernel copy, then the plain read/write loop. Clone and Kernel try only
// the one named before the plain loop, and Plain is the loop alone. Whatever
// a path cannot take falls to the plain loop, so every choice copies the same
// bytes.
enum class CopyPath { Auto, Clone, Kernel, Plain };

// The environment variable that forces a path for tests and measurements.
inline constexpr const char* CopyPathVariable = "SARVO_COPY_PATH";

inline bool MayShare(CopyPath path) { return path == CopyPath::Auto || path == CopyPath::Clone; }
inline bool MayKernelCopy(CopyPath path) { return path == CopyPath::Auto || path == CopyPath::Kernel; }

// "auto", "clone", "kernel" or "plain"; anything else (an unset variable
// included) is Auto.
CopyPath ParseCopyPath(std::string_view text);
CopyPath CopyPathFromEnvironment();

// The unit of extent sharing between the two files' volumes: shared ranges
// start at multiples of it. 0 when the platform cannot share their extents.
std::uint64_t ShareUnit(const File& source, const File& target);

// Makes `length` bytes of `target` at `targetOffset` share the storage of
// `source` at `sourceOffset`. All or nothing: true when every byte is shared,
// false when the target is as it was and the range must be copied otherwise.
// Both offsets must be multiples of the unit, and so must the length unless
// the range ends at the source's end and at or past the target's end.
bool ShareRange(const File& source, std::uint64_t sourceOffset, File& target, std::uint64_t targetOffset,
                std::uint64_t length);

// Copies up to `length` bytes inside the kernel, without passing them through
// the program. Returns the bytes copied, which may be fewer than asked; 0
// when the source has nothing more at `sourceOffset`; -1 when the kernel copy
// failed or cannot serve these files, with nothing copied by this call.
std::int64_t KernelCopy(const File& source, std::uint64_t sourceOffset, File& target, std::uint64_t targetOffset,
                        std::uint64_t length);

// Asks the system to start writing the file's written bytes to its storage
// now, without waiting for them. A long copy then keeps the disk busy while
// it runs, instead of leaving gigabytes of dirty pages for a later flush. A
// hint only: false where the platform or the file system has no such request.
bool StartWriteback(File& file);

// The current position of an open file, or -1.
std::int64_t FilePosition(const File& file);

}  // namespace sv
