// The clips a choice of -F, -p and -m takes, read from a disc's files and
// from its disc model, on disc folders and the image of one.
#include "rules/ClipChoice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rules/StructureCheck.h"
#include "support/DiscFixture.h"
#include "support/RulesDisc.h"
#include "support/ImageFixture.h"

namespace sv::test {
namespace {

const std::string Sep(1, PathSeparator);

// A choice of -F, -p and -m as the parameters give them.
RunChoice Choice(bool allClips, std::string playlists, std::string clips) {
  RunChoice choice;
  choice.allClips = allClips;
  choice.playlists = std::move(playlists);
  choice.clips = std::move(clips);
  return choice;
}

struct ChoiceCase {
  const char* name;
  RunChoice choice;
  std::vector<std::string> clips;  // empty with `error`
  std::string error;               // "<playlists>" stands for the playlist folder
};

// The same choices on the folder and on its image give the same clips.
class ChooseClipsTest : public testing::TestWithParam<ChoiceCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    MakeDisc(dir_->path() / "Disc", RulesDisc());
    imageMade_ = MakeImage(dir_->path() / "Disc", dir_->path() / "Disc.iso");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // `fromModel`: through the disc model the window has read, else through
  // the source's files as a run reads them.
  void Check(const std::string& source, bool fromModel = false) {
    const ChoiceCase& c = GetParam();
    SourceTree tree;
    ASSERT_EQ(CheckDiscStructure(tree, source, false).code, 0);
    const DiscModel model = ReadDiscModel(tree, source, "");
    const StreamListing stream = ListStreamFolder(tree, source);
    const ClipSelection selection = fromModel ? ChooseClips(DiscModelClips(model, stream, tree, source), c.choice)
                                              : ChooseClips(tree, source, c.choice);
    std::string error = c.error;
    const std::string playlists = source + Sep + "BDMV" + Sep + "PLAYLIST";
    if (const auto at = error.find("<playlists>"); at != std::string::npos) error.replace(at, 11, playlists);
    EXPECT_EQ(selection.clips, c.clips);
    EXPECT_EQ(selection.error, error);
  }
  static TempFolder* dir_;
  static bool imageMade_;
};
TempFolder* ChooseClipsTest::dir_ = nullptr;
bool ChooseClipsTest::imageMade_ = false;

TEST_P(ChooseClipsTest, Folder) { Check(*dir_ / "Disc"); }

TEST_P(ChooseClipsTest, FolderThroughItsModel) { Check(*dir_ / "Disc", true); }

TEST_P(ChooseClipsTest, Image) {
  ASSERT_TRUE(imageMade_);
  Check(*dir_ / "Disc.iso");
  Check(*dir_ / "Disc.iso", true);
  SourceTree tree;
  EXPECT_EQ(CheckDiscStructure(tree, *dir_ / "Disc.iso", true).code, 4);  // an image holds no prepared copy
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ChooseClipsTest,
    testing::Values(
        ChoiceCase{"PlaylistsInOrderEachOnce", Choice(false, "00000,00001", ""),
                   {"00003.m2ts", "00001.m2ts", "00002.m2ts"}, ""},
        ChoiceCase{"PlaylistsThenClips", Choice(false, "00001", "00005,00002,00003"),
                   {"00002.m2ts", "00001.m2ts", "00005.m2ts", "00003.m2ts"}, ""},
        ChoiceCase{"ClipsAsGivenEvenWhenMissing", Choice(false, "", "00009,00001"), {"00009.m2ts", "00001.m2ts"},
                   ""},
        ChoiceCase{"MissingPlaylist", Choice(false, "00001,00007", ""), {},
                   "Unable to open file \"<playlists>" + Sep + "00007.mpls\""}),
    [](const auto& param) { return std::string(param.param.name); });

// Two clips whose names differ only in case share a chunk folder: every
// clip (-F) is refused, naming both in one order; a chosen clip is one file.
TEST(ChooseClipsClashTest, NamesThatDifferOnlyInCase) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  WriteFile(dir / "Disc/BDMV/STREAM/00003.M2TS", "other");
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const ClipSelection all = ChooseClips(tree, dir / "Disc", Choice(true, "", ""));
  EXPECT_EQ(all.error, "Clips \"00003.M2TS\" and \"00003.m2ts\" differ only in case");
  EXPECT_TRUE(all.clips.empty());
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", Choice(false, "", "00003")).clips, std::vector<std::string>{"00003.m2ts"});
}

// The cases whose order the file system decides are checked by content.
TEST(ChooseClipsOrderTest, AllClipsAndTheLargest) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  // -F takes every clip whatever the lists say, a missing playlist too.
  const ClipSelection allClips = ChooseClips(tree, dir / "Disc", Choice(true, "00007", "00009"));
  EXPECT_EQ(allClips.error, "");
  std::vector<std::string> all = allClips.clips;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"00001.m2ts", "00002.m2ts", "00003.m2ts", "00004.m2ts", "00005.m2ts"}));

  // Nothing chosen, or lists without items: the largest clip, the first
  // listed of equally large ones.
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", Choice(false, ",", "")).clips,
            ChooseClips(tree, dir / "Disc", RunChoice{}).clips);
  const std::vector<std::string> largest = ChooseClips(tree, dir / "Disc", RunChoice{}).clips;
  ASSERT_EQ(largest.size(), 1u);
  EXPECT_TRUE(largest[0] == "00002.m2ts" || largest[0] == "00004.m2ts") << largest[0];
  std::vector<FolderEntry> entries;
  ASSERT_TRUE(ListFolderAt(dir / "Disc/BDMV/STREAM", entries));
  for (const auto& entry : entries) {
    if (entry.name == "00002.m2ts" || entry.name == "00004.m2ts") {
      EXPECT_EQ(entry.name, largest[0]) << "not the first listed of the two largest";
      break;
    }
  }

  // Only files of the clip pattern count, in any case of letters.
  WriteFile(dir / "Disc/BDMV/STREAM/big.bin", std::string(100'000, 'b'));
  WriteFile(dir / "Disc/BDMV/STREAM/00006.M2TS", std::string(95'000'000, 'c'));
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", RunChoice{}).clips, std::vector<std::string>{"00006.M2TS"});
}

// Cuts a playlist file right after the last PlayItem's clip name: a copy
// still takes every clip it names, though the rest of the file is gone.
void CutAfterLastClipName(const fs::path& playlist, const std::string& lastClip) {
  std::string bytes = ReadFile(playlist);
  const auto at = bytes.rfind(lastClip + "M2TS");
  ASSERT_NE(at, std::string::npos);
  bytes.resize(at + lastClip.size());
  WriteFile(playlist, bytes);
}

// A playlist cut short after its last clip name cannot be read whole, so the
// disc model lists it as unreadable; the clip choice through that model
// still gives what a copy of the source's files takes.
TEST(ChooseClipsCutPlaylistTest, TheModelGivesTheCopysClips) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  CutAfterLastClipName(dir.path() / "Disc/BDMV/PLAYLIST/00001.mpls", "00001");
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const DiscModel model = ReadDiscModel(tree, dir / "Disc", "");
  const DiscPlaylist* cut = model.FindPlaylist("00001");
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(cut->readable);
  const StreamListing stream = ListStreamFolder(tree, dir / "Disc");
  const RunChoice choice = Choice(false, "00001,00000", "");
  const std::vector<std::string> copied = {"00002.m2ts", "00001.m2ts", "00003.m2ts"};
  const ClipSelection byFiles = ChooseClips(tree, dir / "Disc", choice);
  const ClipSelection byModel = ChooseClips(DiscModelClips(model, stream, tree, dir / "Disc"), choice);
  EXPECT_EQ(byFiles.error, "");
  EXPECT_EQ(byFiles.clips, copied);
  EXPECT_EQ(byModel.error, "");
  EXPECT_EQ(byModel.clips, copied);

  // Cut inside the names, both give the run's error.
  const fs::path playlist = dir.path() / "Disc/BDMV/PLAYLIST/00001.mpls";
  const std::string bytes = ReadFile(playlist);
  WriteFile(playlist, bytes.substr(0, bytes.size() - 2));
  const DiscModel damaged = ReadDiscModel(tree, dir / "Disc", "");
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", choice).error, "Stream read error");
  EXPECT_EQ(ChooseClips(DiscModelClips(damaged, stream, tree, dir / "Disc"), choice).error, "Stream read error");
}

// A playlist the model holds under the name a run opens is taken from the
// model; any other is read from the source's files.
TEST(ChooseClipsModelTest, ModelFirstThenTheFiles) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  DiscModel model;
  DiscPlaylist held;
  held.number = "00000";
  held.file = "00000.mpls";
  held.itemClipNames = std::vector<std::string>{"00004"};
  model.playlists.push_back(held);
  DiscPlaylist otherCase = held;
  otherCase.number = "00001";
  otherCase.file = "00001.MPLS";  // not the file a run opens
  model.playlists.push_back(otherCase);
  const StreamListing stream = ListStreamFolder(tree, dir / "Disc");
  const DiscModelClips disc(model, stream, tree, dir / "Disc");
  EXPECT_EQ(ChooseClips(disc, Choice(false, "00000", "")).clips, std::vector<std::string>{"00004.m2ts"});
  EXPECT_EQ(ChooseClips(disc, Choice(false, "00001", "")).clips,
            (std::vector<std::string>{"00002.m2ts", "00001.m2ts"}));
  DiscPlaylist unsafe = held;
  unsafe.itemClipNames = std::vector<std::string>{"0/../"};
  model.playlists = {unsafe};
  EXPECT_EQ(ChooseClips(disc, Choice(false, "00000", "")).error,
            "Invalid clip name in playlist \"" + (dir / "Disc") + Sep + "BDMV" + Sep + "PLAYLIST" + Sep +
                "00000.mpls\"");
}

// A 3D disc: each playlist's PlayItems play base-view clips, its extension
// data names their dependent views; clip 00006 is the largest.
bdgen::Disc StereoDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 5'000}, {"00002", 6'000}, {"00003", 300}, {"00004", 400}, {"00006", 9'000}};
  bdgen::Playlist film{"00000", {{"00001", {}}, {"00003", {}}, {"00001", {}}}, {}};
  film.dependentView = {"00002", "00004", "00002"};
  bdgen::Playlist extra{"00001", {{"00003", {}}}, {}};
  extra.dependentView = {"00004"};
  disc.playlists = {film, extra, {"00002", {{"00003", {}}}, {}}};
  disc.stereoscopic = true;
  return disc;
}

// A 3D playlist's clips are its base-view clips in PlayItem order, then its
// dependent-view clips, each once: the same from the files, through the
// model and from the image. Nothing chosen still takes the largest clip.
TEST(ChooseClipsStereoTest, DependentViewClipsFollowTheBaseView) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", StereoDisc());
  ASSERT_TRUE(MakeImage(dir.path() / "Disc", dir.path() / "Disc.iso"));
  const struct {
    RunChoice choice;
    std::vector<std::string> clips;
  } cases[] = {
      {Choice(false, "00000", ""), {"00001.m2ts", "00003.m2ts", "00002.m2ts", "00004.m2ts"}},
      {Choice(false, "00001,00000", ""), {"00003.m2ts", "00004.m2ts", "00001.m2ts", "00002.m2ts"}},
      {Choice(false, "00002", "00004"), {"00003.m2ts", "00004.m2ts"}},
      {Choice(false, "00002,00001", "00006"), {"00003.m2ts", "00004.m2ts", "00006.m2ts"}},
      {RunChoice{}, {"00006.m2ts"}},
  };
  for (const std::string& source : {dir / "Disc", dir / "Disc.iso"}) {
    SourceTree tree;
    ASSERT_EQ(CheckDiscStructure(tree, source, false).code, 0) << source;
    const DiscModel model = ReadDiscModel(tree, source, "");
    const StreamListing stream = ListStreamFolder(tree, source);
    for (const auto& c : cases) {
      const ClipSelection byFiles = ChooseClips(tree, source, c.choice);
      const ClipSelection byModel = ChooseClips(DiscModelClips(model, stream, tree, source), c.choice);
      EXPECT_EQ(byFiles.error, "") << source;
      EXPECT_EQ(byFiles.clips, c.clips) << source << " -p " << c.choice.playlists;
      EXPECT_EQ(byModel.error, "") << source;
      EXPECT_EQ(byModel.clips, c.clips) << source << " -p " << c.choice.playlists << " (model)";
    }
  }
}

// A dependent-view name that is no plain name is the playlist's error, as
// a PlayItem's is, from the files and through the model.
TEST(ChooseClipsStereoTest, AnUnsafeDependentViewName) {
  TempFolder dir;
  bdgen::Disc disc = StereoDisc();
  disc.playlists[1].dependentView = {"0/../"};
  MakeDisc(dir.path() / "Disc", disc);
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const DiscModel model = ReadDiscModel(tree, dir / "Disc", "");
  const StreamListing stream = ListStreamFolder(tree, dir / "Disc");
  const std::string error = "Invalid clip name in playlist \"" + (dir / "Disc") + Sep + "BDMV" + Sep + "PLAYLIST" +
                            Sep + "00001.mpls\"";
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", Choice(false, "00001", "")).error, error);
  EXPECT_EQ(ChooseClips(DiscModelClips(model, stream, tree, dir / "Disc"), Choice(false, "00001", "")).error, error);
  EXPECT_TRUE(ChooseClips(tree, dir / "Disc", Choice(false, "00001", "")).clips.empty());
}

// Each chosen clip takes its SSIF file (its base name, any case of letters),
// in the clips' order; -F takes every SSIF file; a disc without an SSIF
// folder takes none.
TEST(ChooseClipsStereoTest, TheClipsSsifFiles) {
  TempFolder dir;
  bdgen::Disc disc = StereoDisc();
  disc.ssif = {{"00001", 700}, {"00003", 800}};
  MakeDisc(dir.path() / "Disc", disc);
  WriteFile(dir / "Disc/BDMV/STREAM/SSIF/00006.SSIF", "six");
  WriteFile(dir / "Disc/BDMV/STREAM/SSIF/notes.txt", "not an SSIF file");
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const DiscModel model = ReadDiscModel(tree, dir / "Disc", "");
  const StreamListing stream = ListStreamFolder(tree, dir / "Disc");
  const struct {
    RunChoice choice;
    std::vector<std::string> ssif;
  } cases[] = {
      {Choice(false, "00000", ""), {"00001.ssif", "00003.ssif"}},
      {Choice(false, "00001,00000", ""), {"00003.ssif", "00001.ssif"}},
      {Choice(false, "", "00004,00002"), {}},
      {RunChoice{}, {"00006.SSIF"}},
  };
  for (const auto& c : cases) {
    const ClipSelection byFiles = ChooseClips(tree, dir / "Disc", c.choice);
    EXPECT_EQ(byFiles.error, "");
    EXPECT_EQ(byFiles.ssif, c.ssif) << c.choice.playlists << " " << c.choice.clips;
    EXPECT_EQ(ChooseClips(DiscModelClips(model, stream, tree, dir / "Disc"), c.choice).ssif, c.ssif);
  }
  std::vector<std::string> all = ChooseClips(tree, dir / "Disc", Choice(true, "", "")).ssif;
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"00001.ssif", "00003.ssif", "00006.SSIF"}));

  // Two SSIF files whose names differ only in case would share a chunk folder.
  WriteFile(dir / "Disc/BDMV/STREAM/SSIF/00001.SSIF", "other");
  const ClipSelection clash = ChooseClips(tree, dir / "Disc", Choice(true, "", ""));
  EXPECT_EQ(clash.error, "Clips \"00001.SSIF\" and \"00001.ssif\" differ only in case");
  EXPECT_TRUE(clash.clips.empty());
  EXPECT_TRUE(clash.ssif.empty());
  // A chosen clip takes the file of its exact name.
  EXPECT_EQ(ChooseClips(tree, dir / "Disc", Choice(false, "", "00001")).ssif, std::vector<std::string>{"00001.ssif"});

  fs::remove_all(dir.path() / "Disc/BDMV/STREAM/SSIF");
  const ClipSelection flat = ChooseClips(tree, dir / "Disc", Choice(true, "00000", ""));
  EXPECT_EQ(flat.error, "");
  EXPECT_TRUE(flat.ssif.empty());
}

// A stream folder that cannot be listed is the run's error, with the
// system's reason as its fact.
TEST(ChooseClipsStreamTest, AFolderThatCannotBeListed) {
  StreamListing unlisted;
  unlisted.reason = "Permission denied";
  DiscModel model;
  TempFolder dir;
  SourceTree tree;
  const DiscModelClips disc(model, unlisted, tree, dir / "Disc");
  const std::string folder = (dir / "Disc") + Sep + "BDMV" + Sep + "STREAM";
  for (const RunChoice& choice : {Choice(true, "", ""), Choice(false, "", ""), Choice(false, "", "00001")}) {
    const ClipSelection selection = ChooseClips(disc, choice);
    EXPECT_TRUE(selection.clips.empty());
    EXPECT_EQ(selection.error, "Unable to read folder \"" + folder + "\"");
    EXPECT_EQ(selection.fact, "Unable to read folder \"" + folder + "\": Permission denied");
  }
}

}  // namespace
}  // namespace sv::test
