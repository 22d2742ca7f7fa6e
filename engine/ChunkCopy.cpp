// The chunk copier: blocks, chunks, and the share copy's clip heads.
#include <algorithm>

#include "SVThread.h"

namespace sv {

void TSVThread::CopyBlock() {
  const std::uint64_t wanted = std::min(ChunkLength - ChunkDone, BlockSize);
  const std::int64_t got = SourceStream.Read(CopyBuffer.data(), static_cast<std::int64_t>(wanted));
  // A source that ends early (a read error, a file that shrank) would
  // otherwise leave the chunk loop waiting for bytes that never come.
  if (got <= 0) throw WorkerError(StreamReadError);
  if (TargetStream.Write(CopyBuffer.data(), got) != got) throw WorkerError(StreamWriteError);
  const auto count = static_cast<std::uint64_t>(got);
  ChunkDone += count;
  if (RestoreMode) {
    TotalDone.fetch_add(count);
    FileDone.fetch_add(count);
  }
}

void TSVThread::CopyChunk(const std::string& targetPath) {
  if (!TargetStream.Create(targetPath)) throw WorkerError(UnableToCreate(targetPath));
  TargetStream.Seek(0);
  ChunkDone = 0;
  while (ChunkDone < ChunkLength) {
    if (StopRequested.load()) break;
    CopyBlock();
  }
  TargetStream.Close();
}

std::uint64_t OpenSourceStream(File& stream, const std::string& path) {
  if (!stream.OpenRead(path)) throw WorkerError(UnableToOpen(path));
  const std::int64_t size = stream.Size();
  if (size < 0 || !stream.Seek(0)) throw WorkerError(StreamReadError);
  return static_cast<std::uint64_t>(size);
}

void TSVThread::CopyClipHeads() {
  for (const auto& clip : ClipList) {
    const std::uint64_t size = OpenSourceStream(SourceStream, JoinPath(SourceStreamDir, clip));
    ChunkLength = std::min(size, ChunkSize);
    CopyChunk(JoinPath(TargetStreamDir, clip));
    SourceStream.Close();
    if (StopRequested.load()) break;
  }
}

}  // namespace sv
