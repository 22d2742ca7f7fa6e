#include "rules/ClipChoice.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/TextSplit.h"
#include "copy/RunError.h"
#include "disc/Playlist.h"
#include "platform/PlainName.h"

namespace sv {

namespace {

std::string BaseOf(const std::string& clip) {
  const auto dot = clip.rfind('.');
  return dot == std::string::npos ? clip : clip.substr(0, dot);
}

void AddUnique(std::vector<std::string>& list, const std::string& clip) {
  for (const auto& entry : list)
    if (EqualsNoCase(entry, clip)) return;
  list.push_back(clip);
}

// The stream folder's entries, or false with the run's error in `selection`:
// a run without its clips would pass for a copy of the disc.
const std::vector<FolderEntry>* StreamEntries(const ClipSource& disc, ClipSelection& selection) {
  const StreamListing& stream = disc.StreamFolder();
  if (stream.listed) return &stream.entries;
  const std::string folder = disc.StreamPath();
  selection.clips.clear();
  selection.error = UnableToReadFolder(folder);
  selection.fact = stream.reason.empty() ? std::string() : UnableToReadFolder(folder) + ": " + stream.reason;
  return nullptr;
}

// Two clips whose names differ only in case would share one chunk folder,
// and one name on a target that does not tell case.
std::string CaseClash(const std::vector<std::string>& clips) {
  std::unordered_map<std::string, std::size_t> seen;  // folded base name, and the clip that has it
  for (std::size_t i = 0; i < clips.size(); ++i) {
    std::string folded = BaseOf(clips[i]);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto [at, added] = seen.emplace(std::move(folded), i);
    if (added) continue;
    // Named in one order, whatever order the folder lists them in.
    const auto [first, second] = std::minmax(clips[at->second], clips[i]);
    return "Clips \"" + first + "\" and \"" + second + "\" differ only in case";
  }
  return {};
}

// The clips of the stream folder, in the order the source lists them, or
// only the largest of them.
std::vector<std::string> StreamClips(const std::vector<FolderEntry>& entries, bool largestOnly) {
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

// The SSIF files that go with `clips`: each one's of the same base name,
// the exact name first, else one that differs only in case; with -F every
// SSIF file, as the folder lists them.
std::vector<std::string> SsifFiles(const std::vector<FolderEntry>& entries, const std::vector<std::string>& clips,
                                   bool all) {
  std::vector<std::string> files;
  if (all) {
    for (const auto& entry : entries)
      if (!entry.isFolder && MatchesSsifPattern(entry.name)) files.push_back(entry.name);
    return files;
  }
  for (const auto& clip : clips) {
    const std::string name = BaseOf(clip) + ".ssif";
    const FolderEntry* found = nullptr;
    for (const auto& entry : entries) {
      if (entry.isFolder || !EqualsNoCase(entry.name, name)) continue;
      if (!found || entry.name == name) found = &entry;
      if (entry.name == name) break;
    }
    if (found) AddUnique(files, found->name);
  }
  return files;
}

// Adds the SSIF files of the chosen clips to `selection`, or gives it the
// run's error when the SSIF folder cannot be listed or (-F) two of its files
// differ only in case.
void AddSsifFiles(const ClipSource& disc, bool all, ClipSelection& selection) {
  const StreamListing& listing = disc.SsifFolder();
  if (!listing.listed) {
    const std::string folder = disc.SsifPath();
    selection.clips.clear();
    selection.error = UnableToReadFolder(folder);
    selection.fact = listing.reason.empty() ? std::string() : UnableToReadFolder(folder) + ": " + listing.reason;
    return;
  }
  selection.ssif = SsifFiles(listing.entries, selection.clips, all);
  if (all) selection.error = CaseClash(selection.ssif);
  if (!selection.error.empty()) {
    selection.clips.clear();
    selection.ssif.clear();
  }
}

}  // namespace

bool MatchesSsifPattern(std::string_view fileName) {
  constexpr std::string_view extension = ".ssif";
  if (fileName.size() < extension.size() || fileName.size() > extension.size() + 5) return false;
  return EqualsNoCase(std::string(fileName.substr(fileName.size() - extension.size())), std::string(extension));
}

std::string ClipSource::SsifPath() const { return JoinPath(StreamPath(), "SSIF"); }

PlaylistClipList PlaylistClipsFromNames(const std::optional<std::vector<std::string>>& names,
                                        const std::vector<std::string>& dependentNames, const std::string& path) {
  PlaylistClipList list;
  if (!names) {
    list.error = StreamReadError;
    return list;
  }
  for (const auto* group : {&*names, &dependentNames}) {
    for (const auto& name : *group) {
      if (!IsPlainName(name)) return {{}, "Invalid clip name in playlist \"" + path + "\""};
      list.clips.push_back(name + ".m2ts");
    }
  }
  return list;
}

StreamListing ListStreamFolder(const SourceTree& tree, const std::string& source) {
  StreamListing stream;
  stream.listed = tree.ListFolder(JoinPath(JoinPath(source, "BDMV"), "STREAM"), stream.entries);
  if (!stream.listed) {
    stream.entries.clear();
    if (!tree.IsImage()) stream.reason = LastSystemError();
  }
  return stream;
}

StreamListing ListSsifFolder(const SourceTree& tree, const std::string& source) {
  const std::string folder = JoinPath(JoinPath(JoinPath(source, "BDMV"), "STREAM"), "SSIF");
  StreamListing ssif;
  if (!tree.FolderExists(folder)) {
    ssif.listed = true;  // a 2D disc: no SSIF files
    return ssif;
  }
  ssif.listed = tree.ListFolder(folder, ssif.entries);
  if (!ssif.listed) {
    ssif.entries.clear();
    if (!tree.IsImage()) ssif.reason = LastSystemError();
  }
  return ssif;
}

PlaylistClipList SourceFilesClips::PlaylistClips(const std::string& number) const {
  const std::string path = PlaylistPath(number);
  std::string contents;
  if (!tree_.ReadWholeFile(path, contents)) return {{}, UnableToOpen(path)};
  return PlaylistClipsFromNames(ReadPlaylistClipNames(contents), DependentViewClipNames(contents), path);
}

const StreamListing& SourceFilesClips::StreamFolder() const {
  if (!streamRead_) {
    stream_ = ListStreamFolder(tree_, source_);
    streamRead_ = true;
  }
  return stream_;
}

const StreamListing& SourceFilesClips::SsifFolder() const {
  if (!ssifRead_) {
    ssif_ = ListSsifFolder(tree_, source_);
    ssifRead_ = true;
  }
  return ssif_;
}

std::string SourceFilesClips::PlaylistPath(const std::string& number) const {
  return JoinPath(JoinPath(JoinPath(source_, "BDMV"), "PLAYLIST"), number + ".mpls");
}

std::string SourceFilesClips::StreamPath() const { return JoinPath(JoinPath(source_, "BDMV"), "STREAM"); }

PlaylistClipList DiscModelClips::PlaylistClips(const std::string& number) const {
  const std::string file = number + ".mpls";
  for (const DiscPlaylist& playlist : model_.playlists) {
    if (playlist.file != file) continue;
    if (playlist.itemClipNames)
      return PlaylistClipsFromNames(playlist.itemClipNames, playlist.dependentClipNames, PlaylistPath(number));
    break;
  }
  return files_.PlaylistClips(number);
}

ClipSelection ChooseClips(const ClipSource& disc, const RunChoice& choice) {
  ClipSelection selection;
  if (choice.allClips) {
    const std::vector<FolderEntry>* entries = StreamEntries(disc, selection);
    if (!entries) return selection;
    selection.clips = StreamClips(*entries, false);
    selection.error = CaseClash(selection.clips);
    if (!selection.error.empty()) {
      selection.clips.clear();
      return selection;
    }
    AddSsifFiles(disc, true, selection);
    return selection;
  }
  std::vector<std::string>& clips = selection.clips;
  if (const auto playlists = choice.PlaylistNumbers()) {
    for (const auto& item : *playlists) {
      const PlaylistClipList list = disc.PlaylistClips(item);
      if (!list.error.empty()) return {{}, list.error, {}, {}};
      for (const auto& clip : list.clips) AddUnique(clips, clip);
    }
  }
  if (const auto numbers = choice.ClipNumbers()) {
    for (const auto& item : *numbers) AddUnique(clips, item + ".m2ts");
  }
  const std::vector<FolderEntry>* entries = StreamEntries(disc, selection);
  if (!entries) return selection;
  if (clips.empty()) {
    clips = StreamClips(*entries, true);
    AddSsifFiles(disc, false, selection);
    return selection;
  }
  // A chosen clip is the stream folder's file of that name in any case of
  // letters ("00001.M2TS"), as the selection compares names.
  for (auto& clip : clips) {
    const auto exact = std::find_if(entries->begin(), entries->end(), [&](const FolderEntry& e) { return e.name == clip; });
    if (exact != entries->end()) continue;
    const auto folded =
        std::find_if(entries->begin(), entries->end(), [&](const FolderEntry& e) { return EqualsNoCase(e.name, clip); });
    if (folded != entries->end()) clip = folded->name;
  }
  AddSsifFiles(disc, false, selection);
  return selection;
}

ClipSelection ChooseClips(const SourceTree& tree, const std::string& source, const RunChoice& choice) {
  return ChooseClips(SourceFilesClips(tree, source), choice);
}

}  // namespace sv
