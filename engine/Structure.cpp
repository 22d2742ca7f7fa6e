// Structure check, target folder and the copy run: the navigation files and
// folders, then the selected clips.
#include "FileOps.h"
#include "Status.h"
#include "Worker.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

// The name of the source folder for the default target: the part after the
// last separator or drive colon, cut at its last ".".
std::string DefaultTargetName(const std::string& source) {
  const auto cut = source.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

std::uint64_t SizeOrZero(const CopyFolders& folders, const std::string& clip) {
  const std::int64_t size = FileSizeAt(JoinPath(folders.sourceStream, clip));
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::int32_t Worker::CheckStructure() const {
  if (!DirectoryExists(job_.sourceDir)) return 1;
  const std::string bdmv = Sub(job_.sourceDir, "BDMV");
  const bool found = DirectoryExists(bdmv) && DirectoryExists(Sub(bdmv, "CLIPINF")) &&
                     DirectoryExists(Sub(bdmv, "PLAYLIST")) && DirectoryExists(Sub(bdmv, "STREAM"));
  return found ? 0 : 2;
}

std::optional<std::string> Worker::PrepareTarget() {
  if (!job_.targetDir.empty()) {
    if (DirectoryExists(job_.targetDir) || changes_.MakeFolders(job_.targetDir)) return job_.targetDir;
    return std::nullopt;
  }
  const std::string target = job_.sourceDir + PathSeparator + "Sarvo - " + DefaultTargetName(job_.sourceDir);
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
    CopySingleFile(Sub(folders.sourceBdmv, file), Sub(folders.targetBdmv, file), true, false, changes_);
  for (const char* folder : {"BACKUP", "CLIPINF", "PLAYLIST"})
    CopyFolderTree(Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder), changes_);

  if (job_.fullStructure || job_.allClips) {
    if (DirectoryExists(Sub(sourceDir, "CERTIFICATE")))
      CopyFolderTree(Sub(sourceDir, "CERTIFICATE"), Sub(targetDir, "CERTIFICATE"), changes_);
    for (const char* folder : {"AUXDATA", "BDJO", "JAR", "META"}) {
      if (DirectoryExists(Sub(folders.sourceBdmv, folder)))
        CopyFolderTree(Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder), changes_);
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

    const std::vector<std::string> clips = SelectClips(folders);
    if (job_.prepareRestore)
      PrepareRestore(folders, clips);
    else
      CopyClipHeads(folders, clips);
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
}

bool Worker::CopyToNewFile(File& clip, std::uint64_t offset, std::uint64_t length, const std::string& target) {
  File file;
  if (!file.Create(target)) throw WorkerError(UnableToCreate(target));
  changes_.AddEntry(target);
  changes_.AddFile(target);
  return copier_.Copy(clip, offset, file, length);
}

void Worker::CopyClipHeads(const CopyFolders& folders, const std::vector<std::string>& clips) {
  for (const auto& clip : clips) counters_.total.fetch_add(std::min(SizeOrZero(folders, clip), ChunkSize));
  for (const auto& clip : clips) {
    File source;
    const std::uint64_t size = OpenSourceStream(source, JoinPath(folders.sourceStream, clip));
    if (!CopyToNewFile(source, 0, std::min(size, ChunkSize), JoinPath(folders.targetStream, clip))) break;
  }
}

}  // namespace sv
