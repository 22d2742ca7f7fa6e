#include "copy/ChunkCopy.h"

#include <algorithm>

#include "copy/RunError.h"

namespace sv {

ChunkCopier::ChunkCopier(CopyPath path, std::stop_token stop, CopyCounters& counters)
    : path_(path), stop_(std::move(stop)), counters_(counters) {}

bool ChunkCopier::Copy(File& source, std::uint64_t sourceOffset, File& target, std::uint64_t length,
                       std::uint64_t repeat) {
  Pair pair{source, target};
  pair.once = repeat == 1;
  if (length == 0) return true;  // an empty chunk repeated gives nothing, however often asked
  for (std::uint64_t round = 0; round < repeat; ++round) {
    if (!source.Seek(sourceOffset)) throw RunError(StreamReadError);
    std::uint64_t done = 0;
    while (done < length) {
      if (stop_.stop_requested()) return false;
      if (!FasterWayLeft(pair)) {
        // The plain loop. Bytes in the cache, and a range read over and over
        // (which stays in the cache after its first round), go block by
        // block through one buffer that the processor's cache holds. Bytes
        // read once from the device come uncached, in large requests and
        // nothing past the range, read ahead of their writes.
        if (!pair.readsAhead &&
            (!pair.once || source.InCache(sourceOffset + done, length - done) || !AheadMemory().SuitsUncached())) {
          done += CopyBlock(pair, length - done);
          continue;
        }
        const auto read = [&source](std::uint8_t* buffer, std::int64_t count) {
          return source.ReadUncached(buffer, count);
        };
        if (!CopyAhead(read, target, length - done, StreamReadError)) return false;
        break;
      }
      done += CopyPiece(pair, length - done);
    }
  }
  return !stop_.stop_requested();
}

bool ChunkCopier::Copy(ImageFile& source, std::uint64_t sourceOffset, File& target, std::uint64_t length) {
  if (length == 0) return true;
  if (!source.Seek(sourceOffset)) throw RunError(UnableToRead(source.Name()));
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
  // BlockSize and every chunk offset are whole 2,048-byte blocks of the
  // image, so each read goes from the image file straight into the buffer.
  std::uint64_t done = 0;
  while (done < length) {
    if (stop_.stop_requested()) return false;
    const std::uint64_t wanted = std::min(length - done, BlockSize);
    const std::int64_t got = source.Read(buffer_.get(), static_cast<std::int64_t>(wanted));
    if (got <= 0) throw RunError(UnableToRead(source.Name()));
    if (target.Write(buffer_.get(), got) != got) throw RunError(StreamWriteError);
    StartWriteback(target);
    Count(static_cast<std::uint64_t>(got));
    done += static_cast<std::uint64_t>(got);
  }
  return !stop_.stop_requested();
}

bool ChunkCopier::CopyAhead(ReadAhead::ReadFunction read, File& target, std::uint64_t length,
                            const std::string& readError) {
  ReadAhead reader(std::move(read), length, AheadMemory().Data(), ReadAheadPiece, ReadAheadPieces);
  for (;;) {
    if (stop_.stop_requested()) return false;
    const ReadAhead::Piece piece = reader.Next();
    if (piece.size == 0) break;
    const auto size = static_cast<std::int64_t>(piece.size);
    if (target.Write(piece.data, size) != size) throw RunError(StreamWriteError);
    StartWriteback(target);
    Count(piece.size);
  }
  // What the source gave before it ended or failed is written, as the
  // plain loop always did, and then the copy fails.
  if (reader.Failed()) throw RunError(readError);
  return !stop_.stop_requested();
}

ReadMemory& ChunkCopier::AheadMemory() {
  if (!aheadMemory_) aheadMemory_ = std::make_unique<ReadMemory>(ReadAheadPiece * ReadAheadPieces);
  return *aheadMemory_;
}

bool ChunkCopier::FasterWayLeft(const Pair& pair) const {
  if (pair.readsAhead) return false;
  return (MayShare(path_) && !pair.shareFailed) || (MayKernelCopy(path_) && !pair.kernelCopyFailed);
}

void ChunkCopier::Count(std::uint64_t bytes) {
  counters_.totalDone.fetch_add(bytes, std::memory_order_relaxed);
  counters_.fileDone.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t ChunkCopier::CopyBlock(Pair& pair, std::uint64_t left) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(BlockSize);
  const std::uint64_t wanted = std::min(left, BlockSize);
  const std::int64_t got = pair.source.Read(buffer_.get(), static_cast<std::int64_t>(wanted));
  // A source that ends early (a read error, a file that shrank) would
  // otherwise leave the chunk loop waiting for bytes that never come.
  if (got <= 0) throw RunError(StreamReadError);
  if (pair.target.Write(buffer_.get(), got) != got) throw RunError(StreamWriteError);
  StartWriteback(pair.target);
  Count(static_cast<std::uint64_t>(got));
  return static_cast<std::uint64_t>(got);
}

std::uint64_t ChunkCopier::CopyPiece(Pair& pair, std::uint64_t left) {
  const bool mayShare = MayShare(path_) && !pair.shareFailed;
  const bool mayKernelCopy = MayKernelCopy(path_) && !pair.kernelCopyFailed;
  const std::int64_t sourceAt = mayShare || mayKernelCopy ? FilePosition(pair.source) : -1;
  const std::int64_t targetAt = mayShare || mayKernelCopy ? FilePosition(pair.target) : -1;
  if (sourceAt < 0 || targetAt < 0) return CopyBlock(pair, left);

  const std::uint64_t piece = std::min(left, CopyPieceSize);
  const auto from = static_cast<std::uint64_t>(sourceAt), to = static_cast<std::uint64_t>(targetAt);
  std::uint64_t moved = mayShare ? SharePiece(pair, from, to, piece) : 0;
  // Where the file system cannot share, the in-kernel copy reads through the
  // cache, ahead and past the range's end; bytes that are not in the cache
  // and are read once come from the device faster by the plain loop's
  // uncached read-ahead.
  if (moved == 0 && mayKernelCopy && pair.shareFailed && pair.once && AheadMemory().SuitsUncached() &&
      !pair.source.InCache(from, left)) {
    pair.readsAhead = true;
    return 0;
  }
  if (moved == 0 && mayKernelCopy) moved = KernelCopyPiece(pair, from, to, piece);
  // Both ways failed for good: the caller goes on by the plain loop.
  if (moved == 0) return FasterWayLeft(pair) ? CopyBlock(pair, left) : 0;
  // The faster ways work at given offsets: the plain loop, and the next
  // piece, go on from where they stopped.
  if (!pair.source.Seek(from + moved)) throw RunError(StreamReadError);
  if (!pair.target.Seek(to + moved)) throw RunError(StreamWriteError);
  return moved;
}

// Shares as much of the piece as the file system's rules allow: the offsets
// must be multiples of its block size, and so must the length, except for a
// tail that ends at the source's end and lands at the target's end. A shared
// tail inside the target would clash with the bytes behind it, so the target
// never reaches past the range before the tail is in.
std::uint64_t ChunkCopier::SharePiece(Pair& pair, std::uint64_t sourceAt, std::uint64_t targetAt,
                                      std::uint64_t piece) {
  if (!pair.unitKnown) {
    pair.shareUnit = ShareUnit(pair.source, pair.target);
    pair.unitKnown = true;
    if (pair.shareUnit == 0) pair.shareFailed = true;
  }
  const std::uint64_t unit = pair.shareUnit;
  if (pair.shareFailed || sourceAt % unit != 0 || targetAt % unit != 0) return 0;
  const std::int64_t sourceSize = pair.source.Size();
  const std::int64_t targetSize = pair.target.Size();
  if (sourceSize < 0 || targetSize < 0) return 0;

  std::uint64_t length = piece;
  const bool tail = sourceAt + piece == static_cast<std::uint64_t>(sourceSize) &&
                    targetAt + piece >= static_cast<std::uint64_t>(targetSize);
  if (length % unit != 0 && !tail) length -= length % unit;  // the rest goes another way
  if (length == 0 || sourceAt + length > static_cast<std::uint64_t>(sourceSize)) return 0;
  if (!ShareRange(pair.source, sourceAt, pair.target, targetAt, length)) {
    pair.shareFailed = true;
    return 0;
  }
  Count(length);
  return length;
}

// Copies the piece inside the kernel; each call may copy less than asked.
// Nothing more (the source's end) or a failure leaves the rest of the pair
// to the plain loop, which reports a short source or a short write itself.
std::uint64_t ChunkCopier::KernelCopyPiece(Pair& pair, std::uint64_t sourceAt, std::uint64_t targetAt,
                                           std::uint64_t piece) {
  std::uint64_t moved = 0;
  while (moved < piece) {
    const std::int64_t copied =
        KernelCopy(pair.source, sourceAt + moved, pair.target, targetAt + moved, piece - moved);
    if (copied <= 0) {
      pair.kernelCopyFailed = true;
      break;
    }
    Count(static_cast<std::uint64_t>(copied));
    moved += static_cast<std::uint64_t>(copied);
  }
  if (moved > 0) StartWriteback(pair.target);
  return moved;
}

std::uint64_t OpenSourceStream(File& stream, const std::string& path) {
  if (!stream.OpenRead(path)) throw RunError(UnableToOpen(path));
  const std::int64_t size = stream.Size();  // a file just opened stands at 0
  if (size < 0) throw RunError(StreamReadError);
  return static_cast<std::uint64_t>(size);
}

}  // namespace sv
