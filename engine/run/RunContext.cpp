/*
 * Checks the source and the target's folders, opens clips and copies byte ranges of them into new
 * files, for the run that a Worker drives. CheckStructure has to come first, since it opens the
 * source_ that OpenClip reads from. LockTarget and TargetFoldersAreOwn refuse with a note and
 * false; the later folder and file steps raise RunError, which Worker::Run turns into the status
 * and error text. Folders and files made here go through changes_, which the Worker flushes after
 * a run that went well.
 */
#include "run/RunContext.h"

#include <vector>

#include "copy/StructureCopy.h"
#include "disc/Playlist.h"
#include "platform/PlainName.h"
#include "rules/ClipBytes.h"
#include "rules/ClipChoice.h"
#include "rules/DefaultTarget.h"
#include "rules/StructureCheck.h"
#include "rules/CopiedFolders.h"

namespace sv {

// copier_ takes its stop token and counters from stop_ and counters_, so those two must stay
// declared before it in the class.
RunContext::RunContext(RunChoice choice, CopyPath copyPath)
    : choice_(choice.Followed()), copier_(copyPath, stop_.get_token(), counters_) {}

// Runs the callback on the calling thread. It is empty when a run is driven without Worker::Start,
// and calling an empty std::function would throw.
void RunContext::Changed() const {
  if (changed_) changed_();
}

void RunContext::MarkRestoreListLoaded() {
  // Stored before the callback runs, so a reader woken by it finds the flag set; the release pairs
  // with the acquire in RestoreListLoaded.
  restoreListLoaded_.store(true, std::memory_order_release);
  Changed();
}

void RunContext::Note(const std::string& line) {
  std::lock_guard lock(notesMutex_);
  notes_.push_back(line);
}

// Returns a copy made under the lock, so the caller can go through it while the run adds more
// notes.
std::vector<std::string> RunContext::Notes() const {
  std::lock_guard lock(notesMutex_);
  return notes_;
}

std::int32_t RunContext::CheckStructure() {
  const StructureCheck check = CheckDiscStructure(source_, choice_.source, choice_.restore);
  if (check.code != 0) Note(StructureFact(check, choice_.source));
  return check.code;
}

bool RunContext::LockTarget(const std::string& folder) {
  if (targetLock_.Take(folder) != FolderLock::Result::InUse) return true;  // a folder that cannot be locked is used as it is
  Note("The target folder \"" + folder + "\" is in use by another run of Sarvo");
  return false;
}

bool RunContext::TargetFoldersAreOwn(const std::string& target) {
  // A restore checks just these two.
  std::vector<const char*> folders = {"BDMV", "BDMV/STREAM"};
  if (!choice_.restore) {
    folders.insert(folders.end(), NavigationFolders.begin(), NavigationFolders.end());
    if (choice_.fullStructure || choice_.allClips)
      folders.insert(folders.end(), FullStructureFolders.begin(), FullStructureFolders.end());
  }
  for (const char* inner : folders) {
    const std::string path = FolderBelow(target, inner);
    std::string why = NotOwnFolder(path);
    // A folder that is missing passes this test; only something else standing at the path is
    // refused.
    if (why.empty() && FolderKindAt(path) == FolderKind::NotFolder) why = "is not a folder";
    if (!why.empty()) {
      Note("The target folder \"" + path + "\" " + why + "; nothing is written");
      return false;
    }
  }
  return true;
}

void RunContext::RefuseLinkedFoldersIn(const std::string& stream) {
  std::vector<FolderEntry> entries;
  if (!ListFolderAt(stream, entries)) return;  // a missing one is made; one that cannot be read fails when used
  for (const auto& entry : entries) {
    if (!entry.isFolder) continue;
    const std::string path = JoinPath(stream, entry.name);
    if (const std::string why = NotOwnFolder(path); !why.empty())
      throw RunError("Folder \"" + path + "\" " + why + "; nothing is written into it");
  }
}

void RunContext::MakeOwnFolder(const std::string& path) {
  std::string reason;
  // A false from MakeFolder is no failure by itself: the error is raised only if the path is still
  // missing afterwards.
  if (!changes_.MakeFolder(path, &reason) && FolderKindAt(path) == FolderKind::Missing)
    throw RunError(UnableToCreateFolder(path), UnableToCreateFolder(path) + ": " + reason);
  if (const std::string why = NotOwnFolder(path); !why.empty())
    throw RunError("Folder \"" + path + "\" " + why + "; nothing is written into it");
}

std::uint64_t RunContext::OpenClip(const CopyFolders& folders, const std::string& clip, SourceFile& source) const {
  const std::string path = JoinPath(folders.sourceStream, clip);
  // A name from -m or a playlist is data: one that would lead out of the
  // stream folder is never opened.
  if (!IsPlainName(clip)) throw RunError(UnableToOpen(path));
  return OpenSourceStream(source_, source, path);
}

namespace {

// A copier's failure with the fact behind a bare text: the file and the
// system's reason.
RunError WithFacts(const RunError& failure, const SourceFile& source, const std::string& target,
                   const std::string& targetError) {
  // A failure that already carries a fact passes unchanged. A bare write error gets the target's
  // path and reason, a bare read error the source's.
  if (!failure.Fact().empty()) return failure;
  const std::string text = failure.what();
  if (text == StreamWriteError) return RunError(text, FailureFact(text, target, targetError));
  if (text == StreamReadError) return RunError(text, FailureFact(text, source.Path(), source.LastError()));
  return failure;
}

}  // namespace

bool RunContext::CopyToNewFile(SourceFile& clip, std::uint64_t offset, std::uint64_t length,
                               const std::string& target) {
  // Creating the target empties it: it must not be the clip itself (a hard
  // link, a bind mount).
  if (File* plain = clip.Plain(); plain && PathExists(target)) {
    const auto identity = IdentityOf(target);
    // The first test keeps two empty identities from counting as the same file.
    if (identity && identity == IdentityOf(*plain))
      throw RunError(UnableToCreate(target), "The target file \"" + target + "\" is the source file itself");
  }
  // Declared outside the try, so that the handler can still ask it for its last error.
  File file;
  if (!file.Create(target)) throw RunError(UnableToCreate(target), FailureFact(UnableToCreate(target), target, file.LastError()));
  // Recorded before the first byte is copied, so the entry stands even when the copy stops or
  // raises.
  changes_.AddEntry(target);
  changes_.AddFile(target);
  try {
    if (ImageFile* inImage = clip.InImage()) return copier_.Copy(*inImage, offset, file, length);
    return copier_.Copy(*clip.Plain(), offset, file, length);
  } catch (const RunError& failure) {
    throw WithFacts(failure, clip, target, file.LastError());
  }
}

}  // namespace sv
