#include "rules/DiscRules.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>

#include "copy/FileCopy.h"
#include "disc/Playlist.h"
#include "platform/TextSplit.h"
#include "copy/RunError.h"

namespace sv {

namespace {

// The parts of a disc structure that a run needs, in the order they are checked.
constexpr const char* StructureFolders[] = {"BDMV", "BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"};

// "BDMV/CLIPINF" with the engine's separator.
std::string NativeInner(const char* inner) {
  std::string name = inner;
  std::replace(name.begin(), name.end(), '/', PathSeparator);
  return name;
}

// The name of the source for the default target: the part after the last
// separator or drive colon, cut at its last ".".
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

ClipSelection ChooseClipsOrRaise(const SourceTree& tree, const std::string& source, const RunChoice& choice);

std::string BaseOf(const std::string& clip) {
  const auto dot = clip.rfind('.');
  return dot == std::string::npos ? clip : clip.substr(0, dot);
}

std::string StreamFolder(const std::string& source) { return JoinPath(JoinPath(source, "BDMV"), "STREAM"); }

void AddUnique(std::vector<std::string>& list, const std::string& clip) {
  for (const auto& entry : list)
    if (EqualsNoCase(entry, clip)) return;
  list.push_back(clip);
}

// The stream folder's entries; raises WorkerError when the folder cannot be
// listed: a run without its clips would pass for a copy of the disc.
std::vector<DirEntry> StreamEntries(const SourceTree& tree, const std::string& folder) {
  std::vector<DirEntry> entries;
  if (!tree.ListFolder(folder, entries)) {
    const std::string reason = tree.IsImage() ? std::string() : LastSystemError();
    throw WorkerError(UnableToReadFolder(folder), reason.empty() ? reason : UnableToReadFolder(folder) + ": " + reason);
  }
  return entries;
}

// Two clips whose names differ only in case would share one chunk folder,
// and one name on a target that does not tell case.
void RefuseCaseClashes(const std::vector<std::string>& clips) {
  std::unordered_map<std::string, std::size_t> seen;  // folded base name, and the clip that has it
  for (std::size_t i = 0; i < clips.size(); ++i) {
    std::string folded = BaseOf(clips[i]);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto [at, added] = seen.emplace(std::move(folded), i);
    if (added) continue;
    // Named in one order, whatever order the folder lists them in.
    const auto [first, second] = std::minmax(clips[at->second], clips[i]);
    throw WorkerError("Clips \"" + first + "\" and \"" + second + "\" differ only in case");
  }
}

// The clips of the stream folder, in the order the source lists them, or
// only the largest of them.
std::vector<std::string> StreamClips(const SourceTree& tree, const std::string& folder, bool largestOnly) {
  const std::vector<DirEntry> entries = StreamEntries(tree, folder);
  std::vector<std::string> clips;
  std::uint64_t bestSize = 0;
  std::string chosen;
  for (const auto& entry : entries) {
    if (!MatchesClipPattern(entry.name)) continue;
    if (!largestOnly) {
      clips.push_back(entry.name);
    } else if (entry.size > bestSize) {
      bestSize = entry.size;
      chosen = entry.name;
    }
  }
  if (largestOnly && !chosen.empty()) clips.push_back(chosen);
  return clips;
}

// The clip files of one playlist's PlayItems; raises WorkerError with the
// run's text when the playlist cannot be read or names a clip outside the
// stream folder.
std::vector<std::string> PlaylistClips(const SourceTree& tree, const std::string& path) {
  std::string contents;
  if (!tree.ReadWholeFile(path, contents)) throw WorkerError(UnableToOpen(path));
  std::vector<std::string> names;
  try {
    names = PlaylistClipNames(contents);
  } catch (const ReadOverrun&) {
    throw WorkerError(StreamReadError);
  }
  std::vector<std::string> clips;
  for (const auto& name : names) {
    if (!IsSafeClipName(name)) throw WorkerError("Invalid clip name in playlist \"" + path + "\"");
    clips.push_back(name + ".m2ts");
  }
  return clips;
}

}  // namespace

StructureCheck CheckDiscStructure(SourceTree& tree, const std::string& source, bool restore) {
  switch (tree.Open(source)) {
    case SourceTree::Kind::Folder:
      break;
    case SourceTree::Kind::Image:
      if (restore) return {4, "\"" + source + "\" is a disc image; only a prepared folder can be restored"};
      break;
    case SourceTree::Kind::Missing:
      return {1, "\"" + source + "\" does not exist"};
    case SourceTree::Kind::NoImage:
      return {1, "\"" + source + "\" is a file that holds no disc image"};
  }
  for (const char* inner : StructureFolders) {
    const std::string path = JoinPath(source, NativeInner(inner));
    if (tree.FolderExists(path)) continue;
    const std::string name = NativeInner(inner);
    return {2, tree.FileExists(path) ? name + " is not a folder" : name + " is missing"};
  }
  return {};
}

std::string DefaultTargetFolder(const std::string& source, bool sourceIsImage) {
  // Beside an image: it is a file, and may lie where nothing may be written
  // inside it anyway.
  // The name the folder gets on the disk, so that every path below it names it.
  const std::string name = StoredName("Sarvo - " + DefaultTargetName(source));
  return sourceIsImage ? FolderPartOf(source) + name : JoinPath(source, name);
}

std::string TargetNameProblem(const std::string& target) {
  std::string folder = target;
  while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
  const auto cut = folder.find_last_of(std::string(1, PathSeparator) + "/:");
  const std::string name = cut == std::string::npos ? folder : folder.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::string stored = StoredName(name);
  if (stored == name) return {};
  const std::string ending = name.back() == ' ' ? "a space" : "a dot";
  return "The target folder \"" + target + "\" is not used: its name ends in " + ending +
         ", which the system drops from a folder's name, so the run would make " +
         (stored.empty() ? std::string("no folder of that name") : "\"" + stored + "\" instead");
}

namespace {

// The folders of a disc that a copy writes into when the target holds them.
constexpr const char* SharedFolders[] = {"", "BDMV", "BDMV/STREAM", "BDMV/PLAYLIST", "BDMV/CLIPINF", "BDMV/BACKUP"};

}  // namespace

std::string FolderBelow(const std::string& folder, const char* inner) {
  std::string name = inner;
  if (name.empty()) return folder;
  for (char& c : name)
    if (c == '/') c = PathSeparator;
  return JoinPath(folder, name);
}

std::string TargetSourceProblem(const std::string& source, const std::string& target) {
  for (const char* inner : SharedFolders) {
    const std::string ours = FolderBelow(target, inner), theirs = FolderBelow(source, inner);
    const auto identity = IdentityOf(ours);
    if (identity && identity == IdentityOf(theirs))
      return "The target folder \"" + ours + "\" is the source folder \"" + theirs + "\"; nothing is written";
  }
  return {};
}

namespace {

// The BDMV folder that `source` is or lies in ("D:\Disc\BDMV" for
// "D:\Disc\BDMV\STREAM"), by its names; empty when there is none.
std::string EnclosingBdmv(const std::string& source) {
  std::size_t start = 0;
  std::string found;
  while (start <= source.size()) {
    std::size_t end = start;
    while (end < source.size() && !IsPathSeparator(source[end])) ++end;
    if (EqualsNoCase(source.substr(start, end - start), "BDMV")) found = source.substr(0, end);
    start = end + 1;
  }
  return found;
}

}  // namespace

std::string StructureFact(const StructureCheck& check, const std::string& source) {
  if (check.code == 1) return "No source folder or disc image: " + check.reason;
  if (check.code != 2) return check.reason;
  std::string fact =
      "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"" + source + "\": " + check.reason;
  const std::string bdmv = EnclosingBdmv(source);
  if (!bdmv.empty()) {
    // The folder that holds BDMV, without its separator unless it is a root.
    std::string disc = bdmv.substr(0, bdmv.size() - 4);
    if (disc.size() > 1 && IsPathSeparator(disc.back()) && disc[disc.size() - 2] != ':') disc.pop_back();
    std::string given = source;
    while (given.size() > 1 && IsPathSeparator(given.back())) given.pop_back();
    fact += given == bdmv ? "; this is a disc's BDMV folder" : "; this lies inside a disc's BDMV folder";
    fact += disc.empty() ? ": choose the folder that holds it" : ": choose the folder that holds it, \"" + disc + "\"";
  }
  return fact;
}

ClipSelection ChooseClips(const SourceTree& tree, const std::string& source, const RunChoice& choice) {
  try {
    return ChooseClipsOrRaise(tree, source, choice);
  } catch (const WorkerError& failure) {
    return {{}, failure.what(), failure.Fact()};
  }
}

namespace {

ClipSelection ChooseClipsOrRaise(const SourceTree& tree, const std::string& source, const RunChoice& choice) {
  const std::string bdmv = JoinPath(source, "BDMV");
  const std::string streamFolder = JoinPath(bdmv, "STREAM");
  ClipSelection selection;
  if (choice.allClips) {
    selection.clips = StreamClips(tree, streamFolder, false);
    RefuseCaseClashes(selection.clips);
    return selection;
  }
  std::vector<std::string>& clips = selection.clips;
  if (const auto playlists = choice.PlaylistNumbers()) {
    const std::string playlistFolder = JoinPath(bdmv, "PLAYLIST");
    for (const auto& item : *playlists) {
      for (const auto& clip : PlaylistClips(tree, JoinPath(playlistFolder, item + ".mpls"))) AddUnique(clips, clip);
    }
  }
  if (const auto numbers = choice.ClipNumbers()) {
    for (const auto& item : *numbers) AddUnique(clips, item + ".m2ts");
  }
  if (clips.empty()) {
    clips = StreamClips(tree, streamFolder, true);
    return selection;
  }
  // A chosen clip is the stream folder's file of that name in any case of
  // letters ("00001.M2TS"), as the selection compares names.
  const std::vector<DirEntry> entries = StreamEntries(tree, streamFolder);
  for (auto& clip : clips) {
    const auto exact = std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return e.name == clip; });
    if (exact != entries.end()) continue;
    const auto folded =
        std::find_if(entries.begin(), entries.end(), [&](const DirEntry& e) { return EqualsNoCase(e.name, clip); });
    if (folded != entries.end()) clip = folded->name;
  }
  return selection;
}

}  // namespace

std::uint64_t EndChunkOffset(std::uint64_t clipSize) {
  std::uint64_t chunks = clipSize / RestoreChunkSize;
  const std::uint64_t rest = clipSize - chunks * RestoreChunkSize;
  if (rest + RestoreBlock < RestoreChunkSize) --chunks;
  return chunks * RestoreChunkSize;
}

std::uint64_t PreparedBytes(std::uint64_t clipSize) {
  if (clipSize <= CutThreshold) return clipSize;
  return 2 * RestoreChunkSize + clipSize - EndChunkOffset(clipSize);
}

std::uint64_t ClipBytesWritten(std::uint64_t clipSize, bool prepareRestore) {
  return prepareRestore ? PreparedBytes(clipSize) : std::min(clipSize, HeadSize);
}

std::uint64_t ClipSize(const SourceTree& tree, const std::string& source, const std::string& clip) {
  if (!IsSafeClipName(clip) || clip == "." || clip == "..") return 0;  // never joined into a path
  SourceFile file;
  if (!file.Open(tree, JoinPath(StreamFolder(source), clip))) return 0;
  const std::int64_t size = file.Size();
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           bool prepareRestore) {
  std::uint64_t bytes = 0;
  for (const auto& clip : clips) bytes += ClipBytesWritten(ClipSize(tree, source, clip), prepareRestore);
  return bytes;
}

std::optional<std::uint64_t> RebuiltSize(std::uint64_t head, std::uint64_t middle, std::uint64_t middleCount,
                                         std::uint64_t end) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (middle != 0 && middleCount > max / middle) return std::nullopt;
  const std::uint64_t middles = middle * middleCount;
  if (head > max - middles || end > max - middles - head) return std::nullopt;
  return head + middles + end;
}

std::string RestoredSizeRefusal(std::optional<std::uint64_t> size, std::uint64_t fileSystemLimit,
                                const std::string& folder) {
  if (!size || *size > MaxRestoredClip) return "larger than any disc holds";
  if (*size > fileSystemLimit) return "larger than the file system of \"" + folder + "\" allows";
  return {};
}

RestoreList ReadRestoreList(std::string_view contents, const std::string& description) {
  RestoreList list;
  // Lines end at CR LF, LF or CR; a final line break adds no empty line.
  std::size_t start = 0, lineNumber = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = contents.size();
    const std::string_view line = contents.substr(start, end - start);
    start = end + 1;
    if (end < contents.size() && contents[end] == '\r' && start < contents.size() && contents[start] == '\n') ++start;
    ++lineNumber;

    const std::string lineName = "line " + std::to_string(lineNumber) + " of \"" + description + "\"";
    if (line.size() > MaxRestoreLine) {
      list.refusal = "Line " + std::to_string(lineNumber) + " of \"" + description + "\" is longer than " +
                     std::to_string(MaxRestoreLine) + " bytes";
      return list;
    }
    if (lineNumber == 1) {
      list.hasLines = true;
      list.total = ParseInt64OrZero(line);
      continue;
    }
    if (!list.problem.empty()) continue;  // only the lengths are looked at after a bad line
    RestoreEntry entry;
    switch (ParseRestoreLine(line, entry)) {
      case RestoreLineKind::Blank:
        break;  // names no clip
      case RestoreLineKind::TooFewFields:
        list.problem = "Incomplete " + lineName;
        break;
      case RestoreLineKind::UnsafeName:
        list.problem = "Invalid clip name in " + lineName;
        break;
      case RestoreLineKind::Entry:
        entry.line = lineNumber;
        list.clips.push_back(std::move(entry));
        break;
    }
  }
  if (!list.hasLines) list.problem = "List index (0) out of bounds";
  return list;
}

}  // namespace sv
