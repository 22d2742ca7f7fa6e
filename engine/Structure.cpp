// Structure check, target folder and the copy run: the navigation files and
// folders, then the selected clips.
#include "DiscRules.h"
#include "FileOps.h"
#include "Playlist.h"
#include "Worker.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

}  // namespace

std::int32_t Worker::CheckStructure() {
  return CheckDiscStructure(source_, job_.sourceDir, job_.restore).code;
}

namespace {

// The folders of a disc that a copy writes into when the target holds them:
// a target that is the source, or whose folder is one of the source's (a
// link, a bind mount), would write into the source.
constexpr const char* SharedFolders[] = {"", "BDMV", "BDMV/STREAM", "BDMV/PLAYLIST", "BDMV/CLIPINF", "BDMV/BACKUP"};

std::string Below(const std::string& folder, const char* inner) {
  std::string name = inner;
  if (name.empty()) return folder;
  for (char& c : name)
    if (c == '/') c = PathSeparator;
  return JoinPath(folder, name);
}

}  // namespace

bool Worker::LockTarget(const std::string& folder) {
  if (targetLock_.Take(folder) != FolderLock::Result::InUse) return true;  // a folder that cannot be locked is used as it is
  Note("The target folder \"" + folder + "\" is in use by another run of Sarvo");
  return false;
}

std::optional<std::string> Worker::PrepareTarget() {
  const bool isDefault = job_.targetDir.empty();
  const std::string target = isDefault ? DefaultTargetFolder(job_.sourceDir, source_.IsImage()) : job_.targetDir;
  // Emptying a link would empty whatever folder it leads to.
  if (isDefault && IsLink(target)) {
    Note("The default target folder \"" + target + "\" is a link; it is not used");
    return std::nullopt;
  }
  const bool existed = DirectoryExists(target);
  if (!existed) {
    if (!isDefault && !changes_.MakeFolders(target)) return std::nullopt;
    // The default one is made inside the source or beside the image; when
    // that fails, the copy reports the first file it cannot make.
    if (isDefault) changes_.MakeFolder(target);
  }
  if (!source_.IsImage()) {
    for (const char* inner : SharedFolders) {
      const std::string ours = Below(target, inner), theirs = Below(job_.sourceDir, inner);
      const auto identity = IdentityOf(ours);
      if (identity && identity == IdentityOf(theirs)) {
        Note("The target folder \"" + ours + "\" is the source folder \"" + theirs + "\"; nothing is written");
        return std::nullopt;
      }
    }
  }
  // Held before it is emptied; a default target that could not be made
  // has nothing to hold.
  if (DirectoryExists(target) && !LockTarget(target)) return std::nullopt;
  if (isDefault && existed) EmptyFolder(target, changes_);
  return target;
}

void Worker::CopyTree(const std::string& source, const std::string& target) {
  TreeCopy copy = CopySourceTree(source_, source, target, changes_);
  for (auto& kept : copy.keptDiffering) keptDiffering_.push_back(std::move(kept));
  if (copy.Failed()) throw WorkerError(copy.failure.error, FactOf(copy.failure));
}

WorkerError Worker::WithFacts(const WorkerError& failure, const SourceFile& source, const std::string& target,
                              const std::string& targetError) {
  if (!failure.Fact().empty()) return failure;
  const std::string text = failure.what();
  if (text == StreamWriteError) return WorkerError(text, FailureFact(text, target, targetError));
  if (text == StreamReadError) return WorkerError(text, FailureFact(text, source.Path(), source.LastError()));
  return failure;
}

std::string Worker::FactOf(const FileCopy& copy) {
  if (copy.reason.empty()) return {};
  return copy.error + ": " + copy.reason;
}

void Worker::CopyStructure(const CopyFolders& folders, const std::string& targetDir) {
  const std::string& sourceDir = job_.sourceDir;
  changes_.MakeFolder(folders.targetBdmv);
  for (const char* file : {"index.bdmv", "MovieObject.bdmv"}) {
    const FileCopy copy =
        CopySourceFile(source_, Sub(folders.sourceBdmv, file), Sub(folders.targetBdmv, file), true, false, changes_);
    if (copy.outcome == FileCopy::Outcome::Failed) throw WorkerError(copy.error, FactOf(copy));
  }
  for (const char* folder : {"BACKUP", "CLIPINF", "PLAYLIST"})
    CopyTree(Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder));

  if (job_.fullStructure || job_.allClips) {
    if (source_.FolderExists(Sub(sourceDir, "CERTIFICATE")))
      CopyTree(Sub(sourceDir, "CERTIFICATE"), Sub(targetDir, "CERTIFICATE"));
    for (const char* folder : {"AUXDATA", "BDJO", "JAR", "META"}) {
      if (source_.FolderExists(Sub(folders.sourceBdmv, folder)))
        CopyTree(Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder));
    }
  }
  // Files of another disc's copy kept in the target are kept, but said.
  if (!keptDiffering_.empty()) {
    std::string line = "Kept files of the target that differ from the source's:";
    for (const auto& kept : keptDiffering_) line += " \"" + kept + "\"";
    Note(line);
  }
  // The navigation files take their names together, once they are on the
  // disk, and before any clip: a run that fails or is stopped later keeps
  // them.
  changes_.PlaceAll();
}

void Worker::CopyRun(const std::string& targetDir) {
  CopyFolders folders;
  folders.sourceBdmv = Sub(job_.sourceDir, "BDMV");
  folders.targetBdmv = Sub(targetDir, "BDMV");
  folders.sourceStream = Sub(folders.sourceBdmv, "STREAM");
  folders.targetStream = Sub(folders.targetBdmv, "STREAM");
  // The clips are known before anything is written, so that a preparation
  // that the restore would refuse writes nothing; a playlist that cannot be
  // read fails the run once the structure is copied.
  ClipSelection selection = Selection();
  if (job_.prepareRestore && selection.error.empty()) CheckPreparable(folders, selection.clips, targetDir);
  CopyStructure(folders, targetDir);
  changes_.MakeFolder(folders.targetStream);

  if (!selection.error.empty()) throw WorkerError(selection.error);
  if (job_.prepareRestore)
    PrepareRestore(folders, selection.clips);
  else
    CopyClipHeads(folders, selection.clips);
}

ClipSelection Worker::Selection() const {
  ClipChoice choice;
  choice.allClips = job_.allClips;
  choice.playlists = job_.playlists;
  choice.clips = job_.clips;
  return ChooseClips(source_, job_.sourceDir, choice);
}

std::uint64_t Worker::OpenClip(const CopyFolders& folders, const std::string& clip, SourceFile& source) const {
  const std::string path = JoinPath(folders.sourceStream, clip);
  // A name from -m or a playlist is data: one that would lead out of the
  // stream folder is never opened.
  if (!IsSafeClipName(clip) || clip == "." || clip == "..") throw WorkerError(UnableToOpen(path));
  return OpenSourceStream(source_, source, path);
}

bool Worker::CopyToNewFile(SourceFile& clip, std::uint64_t offset, std::uint64_t length, const std::string& target) {
  // Creating the target empties it: it must not be the clip itself (a hard
  // link, a bind mount).
  if (File* plain = clip.Plain(); plain && PathExists(target)) {
    const auto identity = IdentityOf(target);
    if (identity && identity == IdentityOf(*plain))
      throw WorkerError(UnableToCreate(target), "The target file \"" + target + "\" is the source file itself");
  }
  File file;
  if (!file.Create(target)) throw WorkerError(UnableToCreate(target), FailureFact(UnableToCreate(target), target, file.LastError()));
  changes_.AddEntry(target);
  changes_.AddFile(target);
  try {
    if (ImageFile* inImage = clip.InImage()) return copier_.Copy(*inImage, offset, file, length);
    return copier_.Copy(*clip.Plain(), offset, file, length);
  } catch (const WorkerError& failure) {
    throw WithFacts(failure, clip, target, file.LastError());
  }
}

void Worker::CopyClipHeads(const CopyFolders& folders, const std::vector<std::string>& clips) {
  counters_.total.fetch_add(BytesWritten(source_, job_.sourceDir, clips, false));
  for (const auto& clip : clips) {
    SourceFile source;
    const std::uint64_t size = OpenClip(folders, clip, source);
    if (!CopyToNewFile(source, 0, std::min(size, ChunkSize), JoinPath(folders.targetStream, clip))) break;
  }
}

}  // namespace sv
