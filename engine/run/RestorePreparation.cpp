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

void RestorePreparation::CheckPreparable(const CopyFolders& folders, const std::vector<std::string>& clips,
                                         const std::vector<std::string>& ssif) const {
  // What no restore takes is refused before anything is written. The target
  // file system's own limit is the restore's to judge: a prepared folder on a
  // FAT stick holds only chunks, and it may be restored on a disk that takes
  // the whole clip.
  constexpr std::uint64_t anyFileSystem = std::numeric_limits<std::uint64_t>::max();
  const auto check = [&](const std::string& file, std::uint64_t size, const std::string& sourceFolder) {
    if (size <= CutThreshold) return;  // copied whole: nothing to restore
    // No file system's limit is judged here, so no folder is named.
    if (const std::string refusal = RestoredSizeRefusal(size, anyFileSystem, folders.targetStream); !refusal.empty())
      throw RunError("Clip \"" + JoinPath(sourceFolder, file) + "\" is " + refusal);
  };
  for (const auto& clip : clips) check(clip, ClipSize(run_.Source(), run_.Choice().source, clip), folders.sourceStream);
  for (const auto& file : ssif)
    check(file, SsifSize(run_.Source(), run_.Choice().source, file), folders.Ssif().sourceStream);
}

void RestorePreparation::Prepare(const CopyFolders& folders, const std::vector<std::string>& clips,
                                 const std::vector<std::string>& ssif) {
  run_.Counters().total.fetch_add(BytesWritten(run_.Source(), run_.Choice().source, clips, ssif, true));
  const CopyFolders ssifFolders = folders.Ssif();
  const std::string clipList = JoinPath(folders.targetStream, std::string(RestoreListName));
  const std::string ssifList = JoinPath(ssifFolders.targetStream, std::string(RestoreListName));
  // restore.disc speaks for the chunks beside it: an earlier one goes for
  // good before any of them changes, so that a run that ends on the way
  // leaves a folder that is not prepared, never one prepared wrongly. The
  // new ones are written last. An earlier SSIF list goes too, whether or not
  // this run copies SSIF files: it would speak for chunks of another run.
  RemoveRestoreDisc(clipList);
  if (FolderExistsAt(ssifFolders.targetStream)) RemoveRestoreDisc(ssifList);

  std::vector<CutClip> cutClips, cutSsif;
  if (!PrepareFiles(folders, clips, ClipExtension, cutClips)) return;
  if (!ssif.empty()) {
    run_.MakeOwnFolder(ssifFolders.targetStream);
    if (!PrepareFiles(ssifFolders, ssif, SsifExtension, cutSsif)) return;
    // Placed before the clips' list, whose presence makes the folder a
    // prepared one.
    WriteRestoreDisc(ssifList, RestoreListText(cutSsif));
  }
  // A stopped run has returned above: it writes no restore.disc.
  WriteRestoreDisc(clipList, RestoreListText(cutClips));
}

bool RestorePreparation::PrepareFiles(const CopyFolders& folders, const std::vector<std::string>& files,
                                      std::string_view extension, std::vector<CutClip>& cut) {
  for (const auto& clip : files) {
    SourceFile source;
    const std::uint64_t size = run_.OpenClip(folders, clip, source);
    if (size <= CutThreshold) {
      if (!run_.CopyToNewFile(source, 0, size, JoinPath(folders.targetStream, clip))) return false;
      continue;
    }
    if (!run_.CopyToNewFile(source, 0, RestoreChunkSize, JoinPath(folders.targetStream, clip))) return false;  // the head

    const std::string base = BaseName(clip);
    const std::string folder = JoinPath(folders.targetStream, base);
    run_.MakeOwnFolder(folder);
    // A head that an earlier restore moved here would be taken by the next
    // restore in place of this one.
    const std::string oldHead = JoinPath(folder, base + std::string(extension));
    if (PathExists(oldHead) && DeleteFileAt(oldHead)) run_.Changes().AddEntry(oldHead);
    if (!run_.CopyToNewFile(source, RestoreChunkSize, RestoreChunkSize, JoinPath(folder, MiddleChunkName(base, extension))))
      return false;  // the middle

    const std::uint64_t endOffset = EndChunkOffset(size);
    cut.push_back({base, size});
    if (!run_.CopyToNewFile(source, endOffset, size - endOffset, JoinPath(folder, EndChunkName(base, extension))))
      return false;
  }
  return true;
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
