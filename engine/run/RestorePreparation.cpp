#include "run/RestorePreparation.h"

#include <limits>

#include "copy/StructureCopy.h"
#include "platform/FileSystem.h"
#include "rules/ClipBytes.h"
#include "rules/RestoreList.h"

namespace sv {

namespace {

// The base name of a clip file: its name up to the last ".", or all of it.
std::string BaseName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

void RestorePreparation::CheckPreparable(const CopyFolders& folders, const std::vector<std::string>& clips) const {
  // What no restore takes is refused before anything is written. The target
  // file system's own limit is the restore's to judge: a prepared folder on a
  // FAT stick holds only chunks, and it may be restored on a disk that takes
  // the whole clip.
  constexpr std::uint64_t anyFileSystem = std::numeric_limits<std::uint64_t>::max();
  for (const auto& clip : clips) {
    const std::uint64_t size = ClipSize(run_.Source(), run_.Choice().source, clip);
    if (size <= CutThreshold) continue;  // copied whole: nothing to restore
    // No file system's limit is judged here, so no folder is named.
    if (const std::string refusal = RestoredSizeRefusal(size, anyFileSystem, folders.targetStream); !refusal.empty())
      throw RunError("Clip \"" + JoinPath(folders.sourceStream, clip) + "\" is " + refusal);
  }
}

void RestorePreparation::Prepare(const CopyFolders& folders, const std::vector<std::string>& clips) {
  run_.Counters().total.fetch_add(BytesWritten(run_.Source(), run_.Choice().source, clips, true));
  // restore.disc speaks for the chunks beside it: an earlier one goes for
  // good before any of them changes, so that a run that ends on the way
  // leaves a folder that is not prepared, never one prepared wrongly. The
  // new one is written last.
  RemoveRestoreDisc(JoinPath(folders.targetStream, std::string(RestoreListName)));

  std::vector<CutClip> cut;
  for (const auto& clip : clips) {
    SourceFile source;
    const std::uint64_t size = run_.OpenClip(folders, clip, source);
    if (size <= CutThreshold) {
      if (!run_.CopyToNewFile(source, 0, size, JoinPath(folders.targetStream, clip))) return;
      continue;
    }
    if (!run_.CopyToNewFile(source, 0, RestoreChunkSize, JoinPath(folders.targetStream, clip))) return;  // the head

    const std::string base = BaseName(clip);
    const std::string folder = JoinPath(folders.targetStream, base);
    run_.MakeOwnFolder(folder);
    // A head that an earlier restore moved here would be taken by the next
    // restore in place of this one.
    const std::string oldHead = JoinPath(folder, base + ".m2ts");
    if (PathExists(oldHead) && DeleteFileAt(oldHead)) run_.Changes().AddEntry(oldHead);
    if (!run_.CopyToNewFile(source, RestoreChunkSize, RestoreChunkSize, JoinPath(folder, MiddleChunkName(base)))) return;  // the middle

    const std::uint64_t endOffset = EndChunkOffset(size);
    cut.push_back({base, size});
    if (!run_.CopyToNewFile(source, endOffset, size - endOffset, JoinPath(folder, EndChunkName(base)))) return;
  }
  // A stopped run has returned above: it writes no restore.disc.
  WriteRestoreDisc(JoinPath(folders.targetStream, std::string(RestoreListName)), RestoreListText(cut));
}

void RestorePreparation::RemoveRestoreDisc(const std::string& path) {
  if (!PathExists(path)) return;
  if (!DeleteFileAt(path)) throw RunError(UnableToDelete(path));
  run_.Changes().AddEntry(path);
  const std::string folder = ParentFolder(path);
  if (!FlushFolder(folder)) throw RunError(UnableToFlushFolder(folder));
}

// restore.disc is there whole or not at all, whenever the run or the machine
// stops: a cut-short one would have a later restore rebuild fewer clips, and
// say nothing. It is written under a temporary name; the run's end flushes it
// with the clips, renames it over any earlier one and flushes the folder.
void RestorePreparation::WriteRestoreDisc(const std::string& path, const std::string& text) {
  const std::string written = path + PartialCopySuffix;
  File file;
  if (!file.Create(written)) throw RunError(UnableToCreate(path), FailureFact(UnableToCreate(path), written, file.LastError()));
  run_.Changes().AddEntry(written);
  if (file.Write(text.data(), static_cast<std::int64_t>(text.size())) != static_cast<std::int64_t>(text.size()))
    throw RunError(StreamWriteError, FailureFact(StreamWriteError, written, file.LastError()));
  file.Close();
  run_.Changes().AddPlacement(written, path, true, true);
}

}  // namespace sv
