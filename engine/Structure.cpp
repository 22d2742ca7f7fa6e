// Structure check, target folder and the copy run: the navigation files and
// folders, then the selected clips.
#include "DiscRules.h"
#include "FileOps.h"
#include "Status.h"
#include "Worker.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

}  // namespace

std::int32_t Worker::CheckStructure() {
  return CheckDiscStructure(source_, job_.sourceDir, job_.restore).code;
}

std::optional<std::string> Worker::PrepareTarget() {
  if (!job_.targetDir.empty()) {
    if (DirectoryExists(job_.targetDir) || changes_.MakeFolders(job_.targetDir)) return job_.targetDir;
    return std::nullopt;
  }
  const std::string target = DefaultTargetFolder(job_.sourceDir, source_.IsImage());
  if (DirectoryExists(target))
    EmptyFolder(target, changes_);
  else
    changes_.MakeFolder(target);
  return target;
}

void Worker::CopyStructure(const CopyFolders& folders, const std::string& targetDir) {
  const std::string& sourceDir = job_.sourceDir;
  changes_.MakeFolder(folders.targetBdmv);
  for (const char* file : {"index.bdmv", "MovieObject.bdmv"})
    CopySourceFile(source_, Sub(folders.sourceBdmv, file), Sub(folders.targetBdmv, file), true, false, changes_);
  for (const char* folder : {"BACKUP", "CLIPINF", "PLAYLIST"})
    CopySourceTree(source_, Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder), changes_);

  if (job_.fullStructure || job_.allClips) {
    if (source_.FolderExists(Sub(sourceDir, "CERTIFICATE")))
      CopySourceTree(source_, Sub(sourceDir, "CERTIFICATE"), Sub(targetDir, "CERTIFICATE"), changes_);
    for (const char* folder : {"AUXDATA", "BDJO", "JAR", "META"}) {
      if (source_.FolderExists(Sub(folders.sourceBdmv, folder)))
        CopySourceTree(source_, Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder), changes_);
    }
  }
  // The navigation files take their names together, once they are on the
  // disk, and before any clip: a run that fails or is stopped later keeps
  // them.
  changes_.PlaceAll();
}

void Worker::CopyRun(const std::string& targetDir) {
  try {
    CopyFolders folders;
    folders.sourceBdmv = Sub(job_.sourceDir, "BDMV");
    folders.targetBdmv = Sub(targetDir, "BDMV");
    folders.sourceStream = Sub(folders.sourceBdmv, "STREAM");
    folders.targetStream = Sub(folders.targetBdmv, "STREAM");
    CopyStructure(folders, targetDir);
    changes_.MakeFolder(folders.targetStream);

    const std::vector<std::string> clips = SelectClips();
    if (job_.prepareRestore)
      PrepareRestore(folders, clips);
    else
      CopyClipHeads(folders, clips);
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
}

std::vector<std::string> Worker::SelectClips() const {
  ClipChoice choice;
  choice.allClips = job_.allClips;
  choice.playlists = job_.playlists;
  choice.clips = job_.clips;
  ClipSelection selection = ChooseClips(source_, job_.sourceDir, choice);
  if (!selection.error.empty()) throw WorkerError(selection.error);
  return std::move(selection.clips);
}

bool Worker::CopyToNewFile(SourceFile& clip, std::uint64_t offset, std::uint64_t length, const std::string& target) {
  File file;
  if (!file.Create(target)) throw WorkerError(UnableToCreate(target));
  changes_.AddEntry(target);
  changes_.AddFile(target);
  if (ImageFile* inImage = clip.InImage()) return copier_.Copy(*inImage, offset, file, length);
  return copier_.Copy(*clip.Plain(), offset, file, length);
}

void Worker::CopyClipHeads(const CopyFolders& folders, const std::vector<std::string>& clips) {
  counters_.total.fetch_add(BytesWritten(source_, job_.sourceDir, clips, false));
  for (const auto& clip : clips) {
    SourceFile source;
    const std::uint64_t size = OpenSourceStream(source_, source, JoinPath(folders.sourceStream, clip));
    if (!CopyToNewFile(source, 0, std::min(size, ChunkSize), JoinPath(folders.targetStream, clip))) break;
  }
}

}  // namespace sv
