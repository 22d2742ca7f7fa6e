// Structure check, target folder and the copy run: the navigation files and
// folders, then the selected clips.
#include "rules/DiscRules.h"
#include "copy/FileCopy.h"
#include "disc/Playlist.h"
#include "run/Worker.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

}  // namespace

std::int32_t Worker::CheckStructure() {
  const StructureCheck check = CheckDiscStructure(source_, choice_.source, choice_.restore);
  if (check.code != 0) Note(StructureFact(check, choice_.source));
  return check.code;
}

namespace {

// Why a target folder that does not exist could not be made.
std::string WhyNotMade(const std::string& target, const std::string& reason) {
  if (FileExists(target)) return "The target folder \"" + target + "\" is not a folder";
  return "The target folder \"" + target + "\" cannot be made: " + reason;
}

}  // namespace

bool Worker::LockTarget(const std::string& folder) {
  if (targetLock_.Take(folder) != FolderLock::Result::InUse) return true;  // a folder that cannot be locked is used as it is
  Note("The target folder \"" + folder + "\" is in use by another run of Sarvo");
  return false;
}

bool Worker::TargetFoldersAreOwn(const std::string& target) {
  std::vector<const char*> folders = {"BDMV", "BDMV/STREAM", "BDMV/BACKUP", "BDMV/CLIPINF", "BDMV/PLAYLIST"};
  if (choice_.fullStructure || choice_.allClips)
    folders.insert(folders.end(), {"CERTIFICATE", "BDMV/AUXDATA", "BDMV/BDJO", "BDMV/JAR", "BDMV/META"});
  if (choice_.restore) folders = {"BDMV", "BDMV/STREAM"};
  for (const char* inner : folders) {
    const std::string path = FolderBelow(target, inner);
    std::string why = NotOwnFolder(path);
    if (why.empty() && FolderKindAt(path) == FolderKind::NotFolder) why = "is not a folder";
    if (!why.empty()) {
      Note("The target folder \"" + path + "\" " + why + "; nothing is written");
      return false;
    }
  }
  return true;
}

void Worker::RefuseLinkedFoldersIn(const std::string& stream) {
  std::vector<DirEntry> entries;
  if (!ListDirectory(stream, entries)) return;  // a missing one is made; one that cannot be read fails when used
  for (const auto& entry : entries) {
    if (!entry.isDirectory) continue;
    const std::string path = JoinPath(stream, entry.name);
    if (const std::string why = NotOwnFolder(path); !why.empty())
      throw WorkerError("Folder \"" + path + "\" " + why + "; nothing is written into it");
  }
}

void Worker::MakeOwnFolder(const std::string& path) {
  std::string reason;
  if (!changes_.MakeFolder(path, &reason) && FolderKindAt(path) == FolderKind::Missing)
    throw WorkerError(UnableToCreateFolder(path), UnableToCreateFolder(path) + ": " + reason);
  if (const std::string why = NotOwnFolder(path); !why.empty())
    throw WorkerError("Folder \"" + path + "\" " + why + "; nothing is written into it");
}

std::optional<std::string> Worker::PrepareTarget() {
  const bool isDefault = choice_.target.empty();
  const std::string target = isDefault ? DefaultTargetFolder(choice_.source, source_.IsImage()) : choice_.target;
  // Emptying a link would empty whatever folder it leads to.
  if (isDefault && IsLink(target)) {
    Note("The default target folder \"" + target + "\" is a link; it is not used");
    return std::nullopt;
  }
  // Before anything is made: a folder of another name would be.
  if (const std::string problem = isDefault ? std::string() : TargetNameProblem(target); !problem.empty()) {
    Note(problem);
    return std::nullopt;
  }
  const bool existed = DirectoryExists(target);
  if (!existed) {
    std::string reason;
    if (!isDefault && !changes_.MakeFolders(target, &reason)) {
      Note(WhyNotMade(target, reason));
      return std::nullopt;
    }
    // The default one is made inside the source, where a failure shows at
    // the first file the copy cannot make, or beside the image, where
    // nothing else would be written.
    if (isDefault && !changes_.MakeFolder(target, &reason) && source_.IsImage()) {
      Note(WhyNotMade(target, reason));
      return std::nullopt;
    }
  }
  if (!source_.IsImage()) {
    if (const std::string problem = TargetSourceProblem(choice_.source, target); !problem.empty()) {
      Note(problem);
      return std::nullopt;
    }
  }
  // Held before it is emptied; a default target that could not be made
  // has nothing to hold.
  if (DirectoryExists(target) && !LockTarget(target)) return std::nullopt;
  if (isDefault && existed) {
    // What is mounted inside is another folder's, whatever its name.
    if (const std::string mount = MountPointBelow(target); !mount.empty()) {
      Note("The default target folder \"" + target + "\" holds the mount point \"" + mount + "\"; nothing is removed");
      return std::nullopt;
    }
    EmptyFolder(target, changes_);
  }
  if (!TargetFoldersAreOwn(target)) return std::nullopt;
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
  if (!copy.failed.empty()) return FailureFact(copy.error, copy.failed, copy.reason);
  return copy.error + ": " + copy.reason;
}

void Worker::CopyStructure(const CopyFolders& folders, const std::string& targetDir) {
  const std::string& sourceDir = choice_.source;
  // A default target that could not be made is tried once more, so that
  // the failure names it and the system's reason.
  if (!DirectoryExists(targetDir)) MakeOwnFolder(targetDir);
  MakeOwnFolder(folders.targetBdmv);
  for (const char* file : {"index.bdmv", "MovieObject.bdmv"}) {
    const FileCopy copy =
        CopySourceFile(source_, Sub(folders.sourceBdmv, file), Sub(folders.targetBdmv, file), true, false, changes_);
    if (copy.outcome == FileCopy::Outcome::Failed) throw WorkerError(copy.error, FactOf(copy));
  }
  for (const char* folder : {"BACKUP", "CLIPINF", "PLAYLIST"})
    CopyTree(Sub(folders.sourceBdmv, folder), Sub(folders.targetBdmv, folder));

  if (choice_.fullStructure || choice_.allClips) {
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
  folders.sourceBdmv = Sub(choice_.source, "BDMV");
  folders.targetBdmv = Sub(targetDir, "BDMV");
  folders.sourceStream = Sub(folders.sourceBdmv, "STREAM");
  folders.targetStream = Sub(folders.targetBdmv, "STREAM");
  // The chunk folders that a preparation writes into are its own.
  if (choice_.prepareRestore) RefuseLinkedFoldersIn(folders.targetStream);
  // The clips are known before anything is written, so that a preparation
  // that the restore would refuse writes nothing. What keeps every clip of
  // the stream folder from being known (a folder that cannot be listed, two
  // names that differ only in case) ends the run before anything is written;
  // a playlist that cannot be read fails it once the structure is copied.
  ClipSelection selection = Selection();
  if (!selection.error.empty() && choice_.allClips) throw WorkerError(selection.error, selection.fact);
  if (choice_.prepareRestore && selection.error.empty()) CheckPreparable(folders, selection.clips, targetDir);
  CopyStructure(folders, targetDir);
  MakeOwnFolder(folders.targetStream);

  if (!selection.error.empty()) throw WorkerError(selection.error, selection.fact);
  if (choice_.prepareRestore)
    PrepareRestore(folders, selection.clips);
  else
    CopyClipHeads(folders, selection.clips);
}

ClipSelection Worker::Selection() const {
  return ChooseClips(source_, choice_.source, choice_);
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
  counters_.total.fetch_add(BytesWritten(source_, choice_.source, clips, false));
  for (const auto& clip : clips) {
    SourceFile source;
    const std::uint64_t size = OpenClip(folders, clip, source);
    if (!CopyToNewFile(source, 0, std::min(size, HeadSize), JoinPath(folders.targetStream, clip))) break;
  }
}

}  // namespace sv
