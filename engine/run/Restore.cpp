#include "run/Restore.h"

#include <algorithm>
#include <limits>

#include "copy/StructureCopy.h"
#include "platform/TextSplit.h"
#include "rules/RestoreList.h"
#include "rules/EngineOutput.h"

namespace sv {

std::int32_t Restore::Run() {
  // A restore writes into the prepared folder: that is its target.
  const std::string& folder = run_.Choice().source;
  if (!run_.LockTarget(folder) || !run_.TargetFoldersAreOwn(folder)) return output::exit_code::NoTarget;
  run_.RefuseLinkedFoldersIn(JoinPath(JoinPath(folder, "BDMV"), "STREAM"));
  run_.RefuseLinkedFoldersIn(JoinPath(JoinPath(JoinPath(folder, "BDMV"), "STREAM"), "SSIF"));
  return RebuildClips();
}

namespace {

// One restore.disc as read, with the folder it speaks for.
struct ListedFolder {
  std::string folder, description;
  std::string_view extension;
  RestoreList list;
  std::vector<std::optional<std::uint64_t>> rebuilt;
};

ListedFolder ReadListIn(const std::string& folder, std::string_view extension) {
  ListedFolder listed{folder, JoinPath(folder, std::string(RestoreListName)), extension, {}, {}};
  std::string contents;
  if (!ReadWholeFile(listed.description, contents)) throw RunError(UnableToOpen(listed.description));
  listed.list = ReadRestoreList(contents, listed.description);
  if (!listed.list.refusal.empty()) throw RunError(listed.list.refusal);
  if (!listed.list.hasLines) throw RunError(listed.list.problem);
  return listed;
}

}  // namespace

std::int32_t Restore::RebuildClips() {
  const std::string streamFolder = JoinPath(JoinPath(run_.Choice().source, "BDMV"), "STREAM");
  if (!FileExists(JoinPath(streamFolder, std::string(RestoreListName)))) return output::exit_code::NoRestoreFile;

  // The clips' list, and the SSIF files' list of a 3D disc when there is
  // one: both are checked before anything moves.
  std::vector<ListedFolder> lists;
  lists.push_back(ReadListIn(streamFolder, ClipExtension));
  const std::string ssifFolder = JoinPath(streamFolder, "SSIF");
  if (FileExists(JoinPath(ssifFolder, std::string(RestoreListName))))
    lists.push_back(ReadListIn(ssifFolder, SsifExtension));
  std::uint64_t total = 0;
  for (ListedFolder& listed : lists) {
    listed.rebuilt = CheckRestoreSizes(listed.folder, listed.description, listed.list.clips, listed.extension);
    total += static_cast<std::uint64_t>(std::max<std::int64_t>(listed.list.total, 0));
  }
  run_.Counters().total.store(total);
  run_.MarkRestoreListLoaded();

  // The clips before a bad line are rebuilt; the run fails when it gets there.
  for (const ListedFolder& listed : lists) {
    for (std::size_t i = 0; i < listed.list.clips.size(); ++i) {
      if (!RestoreClip(listed.folder, listed.description, listed.list.clips[i], listed.rebuilt[i], listed.extension))
        return 0;
    }
    if (!listed.list.problem.empty()) throw RunError(listed.list.problem);
  }
  return 0;
}

namespace {

// The clip file of a base name in the stream folder: "<base>.m2ts" (or
// "<base>.ssif"), or the entry that matches it without regard to case (a
// disc's "00001.M2TS").
std::string StreamFileOf(const std::string& streamFolder, const std::string& base, std::string_view extension) {
  const std::string name = base + std::string(extension);
  std::vector<FolderEntry> entries;
  std::string folded;
  if (ListFolderAt(streamFolder, entries)) {
    for (const auto& entry : entries) {
      if (entry.isFolder) continue;
      if (entry.name == name) return JoinPath(streamFolder, name);
      if (folded.empty() && EqualsNoCase(entry.name, name)) folded = entry.name;
    }
  }
  return JoinPath(streamFolder, folded.empty() ? name : folded);
}

std::uint64_t SizeOrZero(const std::string& path) {
  const std::int64_t size = FileSizeAt(path);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// "<n> of "<restore.disc>"", after "Line " or "line ".
std::string LineOf(const RestoreEntry& entry, const std::string& description) {
  return std::to_string(entry.line) + " of \"" + description + "\"";
}

// A chunk that is there must be a file of the chunk folder itself: a link
// would have the restore copy bytes from wherever it leads.
void RequirePlainChunk(const std::string& chunk) {
  if (PathExists(chunk) && !IsPlainFileItself(chunk))
    throw RunError("Chunk file \"" + chunk + "\" is " + (IsLink(chunk) ? "a link" : "not a plain file"));
}

}  // namespace

std::vector<std::optional<std::uint64_t>> Restore::CheckRestoreSizes(const std::string& streamFolder,
                                                                    const std::string& description,
                                                                    const std::vector<RestoreEntry>& clips,
                                                                    std::string_view extension) const {
  const std::uint64_t fileSystemLimit = MaxFileSizeIn(streamFolder);
  std::vector<std::optional<std::uint64_t>> rebuilt(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const RestoreEntry& entry = clips[i];
    const std::string chunkFolder = JoinPath(streamFolder, entry.base);
    if (IsLink(chunkFolder)) throw RunError("Chunk folder \"" + chunkFolder + "\" is a link");
    // The head is in the chunk folder after a first restore, else still at
    // the clip's place, from where the restore moves it.
    const std::string moved = JoinPath(chunkFolder, entry.base + std::string(extension));
    const std::string head = PathExists(moved) ? moved : StreamFileOf(streamFolder, entry.base, extension);
    const std::string middle = JoinPath(chunkFolder, MiddleChunkName(entry.base, extension));
    const std::string end = JoinPath(chunkFolder, EndChunkName(entry.base, extension));
    for (const std::string* chunk : {&head, &middle, &end}) RequirePlainChunk(*chunk);

    // A count that is no number, or a chunk that is missing, fails as the
    // restore reaches the clip.
    const auto middleCount = ParseDecimal(entry.middleCount, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
    if (!middleCount || !PathExists(head) || !PathExists(middle) || !PathExists(end)) continue;
    // A count below 1 gives no middle chunk.
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(*middleCount, 0));
    const auto size = RebuiltSize(SizeOrZero(head), SizeOrZero(middle), count, SizeOrZero(end));
    const std::string line = LineOf(entry, description);
    if (const std::string refusal = RestoredSizeRefusal(size, fileSystemLimit, streamFolder); !refusal.empty())
      throw RunError("Line " + line + " asks for a clip " + refusal);
    if (entry.sizeIsNumber && (entry.size < 0 || static_cast<std::uint64_t>(entry.size) != *size))
      throw RunError("The chunks of clip \"" + StreamFileOf(streamFolder, entry.base, extension) + "\" give " +
                        std::to_string(*size) + " bytes, but line " + line + " records " + std::to_string(entry.size));
    rebuilt[i] = size;
  }
  return rebuilt;
}

bool Restore::RestoreClip(const std::string& streamFolder, const std::string& description, const RestoreEntry& entry,
                         std::optional<std::uint64_t> expected, std::string_view extension) {
  const std::string& base = entry.base;
  run_.Counters().file.store(static_cast<std::uint64_t>(entry.size));
  run_.Counters().fileDone.store(0);
  const std::string streamFile = StreamFileOf(streamFolder, base, extension);
  const std::string chunkFolder = JoinPath(streamFolder, base);
  const std::string head = JoinPath(chunkFolder, base + std::string(extension));
  if (IsLink(chunkFolder)) throw RunError("Chunk folder \"" + chunkFolder + "\" is a link");

  // The first restore moves the prepared head into its chunk folder.
  if (!FileExists(head)) {
    if (RenameFile(streamFile, head)) {
      run_.Changes().AddEntry(streamFile);
      run_.Changes().AddEntry(head);
    } else if (const std::string why = LastSystemError(); FileExists(streamFile) && FolderExistsAt(chunkFolder)) {
      const std::string moving = "Unable to move file \"" + streamFile + "\" to \"" + head + "\"";
      throw RunError(moving, moving + ": " + why);
    }
  }
  if (!FileExists(head)) throw RunError(UnableToOpen(head));

  // Creating the clip empties it: it must not be one of its chunks.
  const std::string middle = JoinPath(chunkFolder, MiddleChunkName(base, extension));
  const std::string end = JoinPath(chunkFolder, EndChunkName(base, extension));
  for (const std::string* chunk : {&head, &middle, &end}) RequirePlainChunk(*chunk);
  if (const auto identity = PathExists(streamFile) ? IdentityOf(streamFile) : std::nullopt) {
    for (const std::string* chunk : {&head, &middle, &end}) {
      if (identity == IdentityOf(*chunk))
        throw RunError(UnableToCreate(streamFile),
                          "The clip \"" + streamFile + "\" is its chunk file \"" + *chunk + "\" itself");
    }
  }

  File target;
  if (!target.Create(streamFile))
    throw RunError(UnableToCreate(streamFile), FailureFact(UnableToCreate(streamFile), streamFile, target.LastError()));
  run_.Changes().AddEntry(streamFile);
  run_.Changes().AddFile(streamFile);
  if (!ReplayChunkFile(target, streamFile, head, 1)) return false;

  const auto middleCount = ParseDecimal(entry.middleCount, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
  if (!middleCount) throw RunError("\"" + entry.middleCount + "\" is an invalid integer");
  // A count below 1 gives no middle chunk.
  const std::uint64_t count = *middleCount > 0 ? static_cast<std::uint64_t>(*middleCount) : 0;
  if (!ReplayChunkFile(target, streamFile, middle, count)) return false;
  if (!ReplayChunkFile(target, streamFile, end, 1)) return false;

  // The chunks may have changed since they were checked: the clip must have
  // the size recorded, or else the size they gave then.
  const std::int64_t written = target.Size();
  if (entry.sizeIsNumber && written != entry.size)
    throw RunError("The rebuilt clip \"" + streamFile + "\" holds " + std::to_string(written) + " bytes, but line " +
                      LineOf(entry, description) + " records " + std::to_string(entry.size));
  if (!entry.sizeIsNumber && expected && (written < 0 || static_cast<std::uint64_t>(written) != *expected))
    throw RunError("The rebuilt clip \"" + streamFile + "\" holds " + std::to_string(written) +
                      " bytes, but its chunks gave " + std::to_string(*expected) + " when the restore began");
  return true;
}

bool Restore::ReplayChunkFile(File& target, const std::string& targetPath, const std::string& path,
                             std::uint64_t count) {
  File chunk;
  const std::uint64_t length = OpenSourceStream(chunk, path);
  try {
    return run_.Copier().Copy(chunk, 0, target, length, count);
  } catch (const RunError& failure) {
    const std::string text = failure.what();
    if (!failure.Fact().empty()) throw;
    if (text == StreamWriteError) throw RunError(text, FailureFact(text, targetPath, target.LastError()));
    if (text == StreamReadError) throw RunError(text, FailureFact(text, path, chunk.LastError()));
    throw;
  }
}

}  // namespace sv
