// The chunk copier: blocks, chunks, and the share copy's clip heads.
#include <algorithm>
#include <cstdlib>

#include "Worker.h"

namespace sv {

CopyPath ParseCopyPath(std::string_view text) {
  if (text == "clone") return CopyPath::Clone;
  if (text == "kernel") return CopyPath::Kernel;
  if (text == "plain") return CopyPath::Plain;
  return CopyPath::Auto;
}

CopyPath CopyPathFromEnvironment() {
  const char* value = std::getenv(CopyPathVariable);
  return ParseCopyPath(value ? value : "");
}

void Worker::CountCopied(std::uint64_t count) {
  ChunkDone += count;
  if (RestoreMode) {
    TotalDone.fetch_add(count);
    FileDone.fetch_add(count);
  }
}

void Worker::CopyBlock() {
  const std::uint64_t wanted = std::min(ChunkLength - ChunkDone, BlockSize);
  const std::int64_t got = SourceStream.Read(CopyBuffer.data(), static_cast<std::int64_t>(wanted));
  // A source that ends early (a read error, a file that shrank) would
  // otherwise leave the chunk loop waiting for bytes that never come.
  if (got <= 0) throw WorkerError(StreamReadError);
  if (TargetStream.Write(CopyBuffer.data(), got) != got) throw WorkerError(StreamWriteError);
  StartWriteback(TargetStream);
  CountCopied(static_cast<std::uint64_t>(got));
}

void Worker::StartCopyPair() { copyPair_ = {}; }

void Worker::CopyPiece() {
  const bool mayShare = MayShare(CopyPathChoice) && !copyPair_.shareFailed;
  const bool mayKernelCopy = MayKernelCopy(CopyPathChoice) && !copyPair_.kernelCopyFailed;
  const std::int64_t sourceAt = mayShare || mayKernelCopy ? FilePosition(SourceStream) : -1;
  const std::int64_t targetAt = mayShare || mayKernelCopy ? FilePosition(TargetStream) : -1;
  if (sourceAt < 0 || targetAt < 0) {
    CopyBlock();
    return;
  }

  // Pieces of at most ChunkSize keep the stop request noticed as often as the
  // chunk loops promise.
  const std::uint64_t piece = std::min(ChunkLength - ChunkDone, ChunkSize);
  const auto from = static_cast<std::uint64_t>(sourceAt), to = static_cast<std::uint64_t>(targetAt);
  std::uint64_t moved = mayShare ? SharePiece(from, to, piece) : 0;
  if (moved == 0 && mayKernelCopy) moved = KernelCopyPiece(from, to, piece);
  if (moved == 0) {
    CopyBlock();
    return;
  }
  // The faster paths work at given offsets: the plain loop, and the next
  // piece, go on from where they stopped.
  if (!SourceStream.Seek(from + moved)) throw WorkerError(StreamReadError);
  if (!TargetStream.Seek(to + moved)) throw WorkerError(StreamWriteError);
}

// Shares as much of the piece as the file system's rules allow: the offsets
// must be multiples of its block size, and so must the length, except for a
// tail that ends at the source's end and lands at the target's end. A shared
// tail inside the target would clash with the bytes behind it, so the target
// never reaches past the range before the tail is in.
std::uint64_t Worker::SharePiece(std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece) {
  if (!copyPair_.unitKnown) {
    copyPair_.shareUnit = ShareUnit(SourceStream, TargetStream);
    copyPair_.unitKnown = true;
    if (copyPair_.shareUnit == 0) copyPair_.shareFailed = true;
  }
  const std::uint64_t unit = copyPair_.shareUnit;
  if (copyPair_.shareFailed || sourceAt % unit != 0 || targetAt % unit != 0) return 0;
  const std::int64_t sourceSize = SourceStream.Size();
  const std::int64_t targetSize = TargetStream.Size();
  if (sourceSize < 0 || targetSize < 0) return 0;

  std::uint64_t length = piece;
  const bool tail = sourceAt + piece == static_cast<std::uint64_t>(sourceSize) &&
                    targetAt + piece >= static_cast<std::uint64_t>(targetSize);
  if (length % unit != 0 && !tail) length -= length % unit;  // the rest goes another way
  if (length == 0 || sourceAt + length > static_cast<std::uint64_t>(sourceSize)) return 0;
  if (!ShareRange(SourceStream, sourceAt, TargetStream, targetAt, length)) {
    copyPair_.shareFailed = true;
    return 0;
  }
  CountCopied(length);
  return length;
}

// Copies the piece inside the kernel; each call may copy less than asked.
// Nothing more (the source's end) or a failure leaves the rest of the pair
// to the plain loop, which reports a short source or a short write itself.
std::uint64_t Worker::KernelCopyPiece(std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece) {
  std::uint64_t moved = 0;
  while (moved < piece) {
    const std::int64_t copied = KernelCopy(SourceStream, sourceAt + moved, TargetStream, targetAt + moved, piece - moved);
    if (copied <= 0) {
      copyPair_.kernelCopyFailed = true;
      break;
    }
    CountCopied(static_cast<std::uint64_t>(copied));
    moved += static_cast<std::uint64_t>(copied);
  }
  if (moved > 0) StartWriteback(TargetStream);
  return moved;
}

void Worker::CopyChunk(const std::string& targetPath) {
  if (!TargetStream.Create(targetPath)) throw WorkerError(UnableToCreate(targetPath));  // at position 0
  Changes.AddEntry(targetPath);
  Changes.AddFile(targetPath);
  StartCopyPair();
  ChunkDone = 0;
  while (ChunkDone < ChunkLength) {
    if (StopRequested.load()) break;
    CopyPiece();
  }
  TargetStream.Close();
}

std::uint64_t OpenSourceStream(File& stream, const std::string& path) {
  if (!stream.OpenRead(path)) throw WorkerError(UnableToOpen(path));
  const std::int64_t size = stream.Size();  // a file just opened stands at 0
  if (size < 0) throw WorkerError(StreamReadError);
  return static_cast<std::uint64_t>(size);
}

void Worker::CopyClipHeads() {
  for (const auto& clip : ClipList) {
    const std::uint64_t size = OpenSourceStream(SourceStream, JoinPath(SourceStreamDir, clip));
    ChunkLength = std::min(size, ChunkSize);
    CopyChunk(JoinPath(TargetStreamDir, clip));
    SourceStream.Close();
    if (StopRequested.load()) break;
  }
}

}  // namespace sv
