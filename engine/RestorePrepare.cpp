// Restore preparation: clips above the threshold are cut into a head, a
// middle and an end chunk, and restore.disc records their true sizes.
#include "FileOps.h"
#include "Worker.h"
#include "files.h"

namespace sv {

void Worker::PrepareRestore() {
  RestoreList.emplace();
  for (const auto& clip : ClipList) {
    ClipSize = OpenSourceStream(SourceStream, JoinPath(SourceStreamDir, clip));
    if (ClipSize <= CutThreshold) {
      ChunkLength = ClipSize;
      CopyChunk(JoinPath(TargetStreamDir, clip));
    } else {
      TotalBytes.fetch_add(ClipSize);
      ChunkLength = ChunkSize;
      CopyChunk(JoinPath(TargetStreamDir, clip));  // the head; the source now stands at ChunkSize

      const std::string base = BaseName(clip);
      const std::string folder = JoinPath(TargetStreamDir, base);
      Changes.MakeFolder(folder);
      CopyChunk(JoinPath(folder, base + "_2.m2ts"));  // the middle chunk

      std::uint64_t chunks = ClipSize / ChunkSize;
      const std::uint64_t rest = ClipSize - chunks * ChunkSize;
      // A short rest would make a short end chunk: it takes the last whole chunk too.
      if (rest + BlockSize < ChunkSize) --chunks;
      RestoreList->push_back(base + " " + std::to_string(static_cast<std::int64_t>(chunks) - 1) + " " +
                             std::to_string(ClipSize));

      const std::uint64_t endOffset = chunks * ChunkSize;
      ChunkLength = ClipSize - endOffset;
      if (!SourceStream.Seek(endOffset)) throw WorkerError(StreamReadError);
      CopyChunk(JoinPath(folder, base + "_3.m2ts"));
    }
    SourceStream.Close();
    if (StopRequested.load()) return;  // no restore.disc after a stop
  }

  RestoreList->insert(RestoreList->begin(), std::to_string(TotalBytes.load()));
  WriteRestoreDisc(JoinPath(TargetStreamDir, "restore.disc"));
}

// restore.disc is there whole or not at all, whenever the run or the machine
// stops: a cut-short one would have a later restore rebuild fewer clips, and
// say nothing. It is written under a temporary name; the run's end flushes it
// with the clips, renames it over any earlier one and flushes the folder.
void Worker::WriteRestoreDisc(const std::string& path) {
  const std::string written = path + PartialCopySuffix;
  File file;
  if (!file.Create(written)) throw WorkerError(UnableToCreate(path));
  Changes.AddEntry(written);
  std::string text;
  for (const auto& line : *RestoreList) text += line + "\r\n";
  if (file.Write(text.data(), static_cast<std::int64_t>(text.size())) != static_cast<std::int64_t>(text.size()))
    throw WorkerError(StreamWriteError);
  file.Close();
  Changes.AddPlacement(written, path, true, true);
}

}  // namespace sv
