// Clip selection: playlists, clip numbers, and the clips of the stream folder.
#include "FileOps.h"
#include "Playlist.h"
#include "Worker.h"

namespace sv {

namespace {

void AddUnique(std::vector<std::string>& list, const std::string& clip) {
  for (const auto& entry : list)
    if (EqualsNoCase(entry, clip)) return;
  list.push_back(clip);
}

}  // namespace

void Worker::AddPlaylistClips() {
  if (!PlaylistNumbers || PlaylistNumbers->empty()) return;
  const std::string folder = JoinPath(SourceBdmv, "PLAYLIST") + PathDelim;
  for (const auto& item : *PlaylistNumbers) ReadPlaylistClips(folder + item + ".mpls");
}

void Worker::ReadPlaylistClips(const std::string& path) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) throw WorkerError(UnableToOpen(path));
  std::vector<std::string> names;
  try {
    names = PlaylistClipNames(contents);
  } catch (const ReadOverrun&) {
    throw WorkerError(StreamReadError);
  }
  for (const auto& name : names) {
    if (!IsSafeClipName(name)) throw WorkerError("Invalid clip name in playlist \"" + path + "\"");
    AddUnique(ClipList, name + ".m2ts");
  }
}

void Worker::AddNumberedClips() {
  if (!ClipNumbers) return;
  for (const auto& item : *ClipNumbers) AddUnique(ClipList, item + ".m2ts");
}

void Worker::AddStreamClips(bool largestOnly) {
  std::vector<DirEntry> entries;
  ListDirectory(SourceStreamDir, entries);
  std::uint64_t bestSize = 0;
  std::string chosen;
  for (const auto& entry : entries) {
    if (!MatchesClipPattern(entry.name)) continue;
    if (!largestOnly) {
      ClipList.push_back(entry.name);
    } else if (entry.size > bestSize) {
      bestSize = entry.size;
      chosen = entry.name;
    }
  }
  if (largestOnly && !chosen.empty()) ClipList.push_back(chosen);
}

}  // namespace sv
