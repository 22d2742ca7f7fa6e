// Clip selection: playlists, clip numbers, and the clips of the stream folder.
#include "FileOps.h"
#include "Playlist.h"
#include "Worker.h"

namespace sv {

std::uint32_t ReadBigEndian(const ByteReader& bytes, std::uint64_t offset, unsigned count) {
  if (!bytes.Has(offset, count)) throw WorkerError(StreamReadError);
  return bytes.BigEndian(offset, count);
}

std::string ReadClipName(const ByteReader& bytes, std::uint64_t offset) {
  if (!bytes.Has(offset, 5)) throw WorkerError(StreamReadError);
  return std::string(bytes.Slice(offset, 5));
}

std::vector<std::string> PlaylistClipNames(std::string_view playlist) {
  const ByteReader bytes(playlist);
  const std::uint64_t playListStart = ReadBigEndian(bytes, 8, 4);
  const std::uint32_t itemCount = ReadBigEndian(bytes, playListStart + 6, 2);
  std::vector<std::string> names;
  std::uint64_t item = playListStart + 10;
  for (std::uint32_t i = 0; i < itemCount; ++i) {
    names.push_back(ReadClipName(bytes, item + 2));
    // The length of a PlayItem does not count its own two bytes.
    if (i + 1 < itemCount) item += ReadBigEndian(bytes, item, 2) + 2;
  }
  return names;
}

bool IsSafeClipName(std::string_view name) {
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool MatchesClipPattern(std::string_view fileName) {
  constexpr std::string_view extension = ".m2ts";
  if (fileName.size() < extension.size() || fileName.size() > extension.size() + 5) return false;
  const std::string tail(fileName.substr(fileName.size() - extension.size()));
  return EqualsNoCase(tail, std::string(extension));
}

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
  std::vector<std::string> clips;
  for (const auto& name : PlaylistClipNames(contents)) {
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
