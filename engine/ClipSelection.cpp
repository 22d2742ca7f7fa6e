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

// The clips of the stream folder, in the order the file system lists them,
// or only the largest of them.
std::vector<std::string> StreamClips(const SourceTree& source, const std::string& folder, bool largestOnly) {
  std::vector<DirEntry> entries;
  source.ListFolder(folder, entries);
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

}  // namespace

std::vector<std::string> Worker::PlaylistClips(const std::string& path) const {
  std::string contents;
  if (!source_.ReadWholeFile(path, contents)) throw WorkerError(UnableToOpen(path));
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

std::vector<std::string> Worker::SelectClips(const CopyFolders& folders) const {
  if (job_.allClips) return StreamClips(source_, folders.sourceStream, false);
  std::vector<std::string> clips;
  if (job_.playlists) {
    const std::string playlistFolder = JoinPath(folders.sourceBdmv, "PLAYLIST");
    for (const auto& item : *job_.playlists) {
      for (const auto& clip : PlaylistClips(JoinPath(playlistFolder, item + ".mpls"))) AddUnique(clips, clip);
    }
  }
  if (job_.clips) {
    for (const auto& item : *job_.clips) AddUnique(clips, item + ".m2ts");
  }
  if (clips.empty()) clips = StreamClips(source_, folders.sourceStream, true);
  return clips;
}

}  // namespace sv
