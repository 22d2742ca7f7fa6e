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

// The folder that holds a disc image, with its separator (or a drive's
// colon); empty for an image named without a folder.
std::string FolderPartOf(const std::string& path) {
  const auto cut = path.find_last_of(":\\/");
  if (cut == std::string::npos) return {};
  return path.substr(0, cut) + (path[cut] == ':' ? ":" : std::string(1, PathSeparator));
}

}  // namespace

std::uint64_t Worker::SizeOrZero(const CopyFolders& folders, const std::string& clip) const {
  SourceFile file;
  if (!file.Open(source_, JoinPath(folders.sourceStream, clip))) return 0;
  const std::int64_t size = file.Size();
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::int32_t Worker::CheckStructure() {
  switch (source_.Open(job_.sourceDir)) {
    case SourceTree::Kind::Folder:
      break;
    case SourceTree::Kind::Image:
      if (job_.restore) return 4;
      break;
    case SourceTree::Kind::Missing:
    case SourceTree::Kind::NoImage:
      return 1;
  }
  const std::string bdmv = Sub(job_.sourceDir, "BDMV");
  const bool found = source_.FolderExists(bdmv) && source_.FolderExists(Sub(bdmv, "CLIPINF")) &&
                     source_.FolderExists(Sub(bdmv, "PLAYLIST")) && source_.FolderExists(Sub(bdmv, "STREAM"));
  return found ? 0 : 2;
}

std::optional<std::string> Worker::PrepareTarget() {
  if (!job_.targetDir.empty()) {
    if (DirectoryExists(job_.targetDir) || changes_.MakeFolders(job_.targetDir)) return job_.targetDir;
    return std::nullopt;
  }
  // Beside an image: it is a file, and may lie where nothing may be written
  // inside it anyway.
  const std::string target = source_.IsImage()
                                 ? FolderPartOf(job_.sourceDir) + "Sarvo - " + DefaultTargetName(job_.sourceDir)
                                 : job_.sourceDir + PathSeparator + "Sarvo - " + DefaultTargetName(job_.sourceDir);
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

    const std::vector<std::string> clips = SelectClips(folders);
    if (job_.prepareRestore)
      PrepareRestore(folders, clips);
    else
      CopyClipHeads(folders, clips);
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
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
  for (const auto& clip : clips) counters_.total.fetch_add(std::min(SizeOrZero(folders, clip), ChunkSize));
  for (const auto& clip : clips) {
    SourceFile source;
    const std::uint64_t size = OpenSourceStream(source_, source, JoinPath(folders.sourceStream, clip));
    if (!CopyToNewFile(source, 0, std::min(size, ChunkSize), JoinPath(folders.targetStream, clip))) break;
  }
}

}  // namespace sv
