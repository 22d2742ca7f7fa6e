// Which clips a copy run takes for its -F, -p and -m, read either from the
// source's files (the run, which reads only the chosen playlists) or from a
// disc model already read (the window), by one rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "disc/DiscModel.h"
#include "disc/SourceTree.h"
#include "rules/RunChoice.h"

namespace sv {

struct ClipSelection {
  std::vector<std::string> clips;  // file names in the stream folder ("00001.m2ts"), in the engine's order
  // The run's error text when a chosen playlist or the stream folder cannot
  // be read, or when two clips' names differ only in case; else empty.
  std::string error;
  std::string fact;  // what the error text leaves out (the system's reason); may be empty
  // The 3D clips' files of STREAM/SSIF that go with them ("00001.ssif", as
  // the folder lists them), in the clips' order; with -F every one.
  std::vector<std::string> ssif;
};

// The clip files a playlist plays, as a run takes them, or the run's error
// text: its PlayItems' clips, then the clips of its 3D dependent view, which
// a player needs beside them to show the playlist in 3D.
struct PlaylistClipList {
  std::vector<std::string> clips;  // "00001.m2ts": PlayItem order (repeats kept), then the dependent view's
  std::string error;               // empty when the playlist gave its clips
};

// The copy's rule for one playlist: the clip names of its PlayItems as
// PlaylistClipNames reads them (so a playlist cut short after its last
// clip name still gives every clip), then its dependent-view clip names as
// DependentViewClipNames reads them, each a plain name; `names` is none
// when the playlist's bytes end before them. `path` is the playlist's file,
// which the error texts name.
PlaylistClipList PlaylistClipsFromNames(const std::optional<std::vector<std::string>>& names,
                                        const std::vector<std::string>& dependentNames, const std::string& path);

// The stream folder's entries, as a clip choice reads them.
struct StreamListing {
  bool listed = false;           // false: the folder could not be listed
  std::string reason;            // then the system's reason, when one is known
  std::vector<FolderEntry> entries;  // in the order the source lists them
};

// StreamListing of `source`'s BDMV/STREAM.
StreamListing ListStreamFolder(const SourceTree& tree, const std::string& source);
// StreamListing of `source`'s BDMV/STREAM/SSIF: listed and empty when the
// disc has no such folder (a 2D disc).
StreamListing ListSsifFolder(const SourceTree& tree, const std::string& source);

// An SSIF file's name: up to five characters and ".ssif", in any case.
bool MatchesSsifPattern(std::string_view fileName);

// What the clip choice reads of a disc.
class ClipSource {
 public:
  virtual ~ClipSource() = default;
  // The clips of the playlist `number` ("00001"), by PlaylistClipsFromNames.
  virtual PlaylistClipList PlaylistClips(const std::string& number) const = 0;
  virtual const StreamListing& StreamFolder() const = 0;
  virtual const StreamListing& SsifFolder() const = 0;
  // BDMV/PLAYLIST/<number>.mpls, BDMV/STREAM and BDMV/STREAM/SSIF of the
  // source, as the texts name them.
  virtual std::string PlaylistPath(const std::string& number) const = 0;
  virtual std::string StreamPath() const = 0;
  std::string SsifPath() const;
};

// The source's own files: each asked-for playlist is read when asked, the
// stream folder listed once when first needed.
class SourceFilesClips : public ClipSource {
 public:
  SourceFilesClips(const SourceTree& tree, std::string source) : tree_(tree), source_(std::move(source)) {}
  PlaylistClipList PlaylistClips(const std::string& number) const override;
  const StreamListing& StreamFolder() const override;
  const StreamListing& SsifFolder() const override;
  std::string PlaylistPath(const std::string& number) const override;
  std::string StreamPath() const override;

 private:
  const SourceTree& tree_;
  std::string source_;
  mutable bool streamRead_ = false;
  mutable StreamListing stream_;
  mutable bool ssifRead_ = false;
  mutable StreamListing ssif_;
};

// A disc model already read, with the stream folder's listing: a playlist
// whose file the model read under the very name a run opens gives the clip
// names the model kept; any other (past the model's caps, or unread) is
// read from the source's files, as a run reads it.
class DiscModelClips : public ClipSource {
 public:
  DiscModelClips(const DiscModel& model, const StreamListing& stream, const SourceTree& tree, std::string source)
      : model_(model), stream_(stream), files_(tree, std::move(source)) {}
  PlaylistClipList PlaylistClips(const std::string& number) const override;
  const StreamListing& StreamFolder() const override { return stream_; }
  // Listed from the source when first needed, as a run lists it.
  const StreamListing& SsifFolder() const override { return files_.SsifFolder(); }
  std::string PlaylistPath(const std::string& number) const override { return files_.PlaylistPath(number); }
  std::string StreamPath() const override { return files_.StreamPath(); }

 private:
  const DiscModel& model_;
  const StreamListing& stream_;
  SourceFilesClips files_;
};

// The clips a copy run takes, by its -F, -p and -m, in its order: with -F every clip file of the
// stream folder as the folder lists them; otherwise the chosen playlists'
// clips (each playlist's in PlayItem order, then its dependent-view clips),
// then the chosen clips, each once (names compared
// without regard to case, and each taken as the stream folder's file of that
// name in any case of letters, "00001.M2TS"); when that gives none, the
// largest clip (the first listed of equal ones). With -F, two clips whose
// names differ only in case ("00001.m2ts", "00001.M2TS") are an error: they
// would share a chunk folder, and a name on a target that folds case; so
// are two such SSIF files. Each chosen clip takes the SSIF file of its base
// name ("00001.ssif" in any case), with -F every SSIF file is taken; an
// SSIF folder that is there but cannot be listed is an error.
ClipSelection ChooseClips(const ClipSource& disc, const RunChoice& choice);
// The same over the source's files.
ClipSelection ChooseClips(const SourceTree& tree, const std::string& source, const RunChoice& choice);

}  // namespace sv
