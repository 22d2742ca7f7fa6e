#include "run/CopyRun.h"

#include "disc/Playlist.h"
#include "rules/EngineOutput.h"
#include "rules/ClipBytes.h"
#include "rules/CopiedFolders.h"
#include "rules/DefaultTarget.h"
#include "run/RestorePreparation.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

// Why a target folder that does not exist could not be made.
std::string WhyNotMade(const std::string& target, const std::string& reason) {
  if (FileExists(target)) return "The target folder \"" + target + "\" is not a folder";
  return "The target folder \"" + target + "\" cannot be made: " + reason;
}

}  // namespace

std::optional<std::string> CopyRun::PrepareTarget() {
  const RunChoice& choice = run_.Choice();
  const SourceTree& source = run_.Source();
  DiskChanges& changes = run_.Changes();
  const bool isDefault = choice.target.empty();
  const std::string target = isDefault ? DefaultTargetFolder(choice.source, source.IsImage()) : choice.target;
  // Emptying a link would empty whatever folder it leads to.
  if (isDefault && IsLink(target)) {
    run_.Note("The default target folder \"" + target + "\" is a link; it is not used");
    return std::nullopt;
  }
  // Before anything is made: a folder of another name would be.
  if (const std::string problem = isDefault ? std::string() : TargetNameProblem(target); !problem.empty()) {
    run_.Note(problem);
    return std::nullopt;
  }
  const bool existed = FolderExistsAt(target);
  if (!existed) {
    std::string reason;
    if (!isDefault && !changes.MakeFolders(target, &reason)) {
      run_.Note(WhyNotMade(target, reason));
      return std::nullopt;
    }
    // The default one is made inside the source, where a failure shows at
    // the first file the copy cannot make, or beside the image, where
    // nothing else would be written.
    if (isDefault && !changes.MakeFolder(target, &reason) && source.IsImage()) {
      run_.Note(WhyNotMade(target, reason));
      return std::nullopt;
    }
  }
  if (!source.IsImage()) {
    if (const std::string problem = TargetSourceProblem(choice.source, target); !problem.empty()) {
      run_.Note(problem);
      return std::nullopt;
    }
  }
  // Held before it is emptied; a default target that could not be made
  // has nothing to hold.
  if (FolderExistsAt(target) && !run_.LockTarget(target)) return std::nullopt;
  if (isDefault && existed) {
    // What is mounted inside is another folder's, whatever its name.
    if (const std::string mount = MountPointBelow(target); !mount.empty()) {
      run_.Note("The default target folder \"" + target + "\" holds the mount point \"" + mount + "\"; nothing is removed");
      return std::nullopt;
    }
    EmptyFolder(target, changes);
  }
  if (!run_.TargetFoldersAreOwn(target)) return std::nullopt;
  return target;
}

namespace {

// The failure line for standard error of a file copy that failed.
std::string FactOf(const FileCopy& copy) {
  if (copy.reason.empty()) return {};
  if (!copy.failed.empty()) return FailureFact(copy.error, copy.failed, copy.reason);
  return copy.error + ": " + copy.reason;
}

}  // namespace

void CopyRun::CopyTree(const std::string& source, const std::string& target) {
  TreeCopy copy = CopySourceTree(run_.Source(), source, target, run_.Changes(), run_.Path());
  for (auto& kept : copy.keptDiffering) keptDiffering_.push_back(std::move(kept));
  if (copy.Failed()) throw RunError(copy.failure.error, FactOf(copy.failure));
}

void CopyRun::CopyStructure(const CopyFolders& folders, const std::string& target) {
  const SourceTree& source = run_.Source();
  const std::string& sourceFolder = run_.Choice().source;
  // A default target that could not be made is tried once more, so that
  // the failure names it and the system's reason.
  if (!FolderExistsAt(target)) run_.MakeOwnFolder(target);
  run_.MakeOwnFolder(folders.targetBdmv);
  for (const char* file : NavigationFiles) {
    const FileCopy copy = CopySourceFile(source, Sub(folders.sourceBdmv, file), Sub(folders.targetBdmv, file), true,
                                         false, run_.Changes(), run_.Path());
    if (copy.outcome == FileCopy::Outcome::Failed) throw RunError(copy.error, FactOf(copy));
  }
  for (const char* folder : NavigationFolders)
    CopyTree(FolderBelow(sourceFolder, folder), FolderBelow(target, folder));

  if (run_.Choice().fullStructure || run_.Choice().allClips) {
    for (const char* folder : FullStructureFolders) {
      if (source.FolderExists(FolderBelow(sourceFolder, folder)))
        CopyTree(FolderBelow(sourceFolder, folder), FolderBelow(target, folder));
    }
  }
  // Files of another disc's copy kept in the target are kept, but said.
  if (!keptDiffering_.empty()) {
    std::string line = "Kept files of the target that differ from the source's:";
    for (const auto& kept : keptDiffering_) line += " \"" + kept + "\"";
    run_.Note(line);
  }
  // The navigation files take their names together, once they are on the
  // disk, and before any clip: a run that fails or is stopped later keeps
  // them.
  run_.Changes().PlaceAll();
}

std::int32_t CopyRun::Run() {
  const auto target = PrepareTarget();
  if (!target) return output::exit_code::NoTarget;
  CopyInto(*target);
  return 0;
}

void CopyRun::CopyInto(const std::string& target) {
  const RunChoice& choice = run_.Choice();
  CopyFolders folders;
  folders.sourceBdmv = Sub(choice.source, "BDMV");
  folders.targetBdmv = Sub(target, "BDMV");
  folders.sourceStream = Sub(folders.sourceBdmv, "STREAM");
  folders.targetStream = Sub(folders.targetBdmv, "STREAM");
  RestorePreparation preparation(run_);
  // The chunk folders that a preparation writes into are its own.
  if (choice.prepareRestore) {
    run_.RefuseLinkedFoldersIn(folders.targetStream);
    run_.RefuseLinkedFoldersIn(folders.Ssif().targetStream);
  }
  // The clips are known before anything is written, so that a preparation
  // that the restore would refuse writes nothing. What keeps every clip of
  // the stream folder from being known (a folder that cannot be listed, two
  // names that differ only in case) ends the run before anything is written;
  // a playlist that cannot be read fails it once the structure is copied.
  ClipSelection selection = Selection();
  if (!selection.error.empty() && choice.allClips) throw RunError(selection.error, selection.fact);
  if (choice.prepareRestore && selection.error.empty()) preparation.CheckPreparable(folders, selection.clips, selection.ssif);
  CopyStructure(folders, target);
  run_.MakeOwnFolder(folders.targetStream);

  if (!selection.error.empty()) throw RunError(selection.error, selection.fact);
  if (choice.prepareRestore)
    preparation.Prepare(folders, selection.clips, selection.ssif);
  else
    CopyClipHeads(folders, selection);
}

ClipSelection CopyRun::Selection() const { return ChooseClips(run_.Source(), run_.Choice().source, run_.Choice()); }

void CopyRun::CopyClipHeads(const CopyFolders& folders, const ClipSelection& selection) {
  run_.Counters().total.fetch_add(
      BytesWritten(run_.Source(), run_.Choice().source, selection.clips, selection.ssif, false));
  const auto copyHeads = [&](const CopyFolders& in, const std::vector<std::string>& files) {
    for (const auto& file : files) {
      SourceFile source;
      const std::uint64_t size = run_.OpenClip(in, file, source);
      if (!run_.CopyToNewFile(source, 0, std::min(size, HeadSize), JoinPath(in.targetStream, file))) return false;
    }
    return true;
  };
  if (!copyHeads(folders, selection.clips) || selection.ssif.empty()) return;
  const CopyFolders ssif = folders.Ssif();
  run_.MakeOwnFolder(ssif.targetStream);
  copyHeads(ssif, selection.ssif);
}

}  // namespace sv
