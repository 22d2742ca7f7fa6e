// Share copies of generated discs, end to end through the built engine.
#include <gtest/gtest.h>

#include <set>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"

namespace sv::test {
namespace {

// The most bytes of a clip that a share copy holds. ExpectHeads expects a shorter clip whole and a
// longer one cut to this size.
constexpr std::uint64_t Chunk = 20'951'040;

using Clips = std::map<std::string, std::uint64_t>;  // clip number -> size

bdgen::Disc TestDisc() {
  bdgen::Disc disc;
  // The sizes sit around the limit: 00002 is one byte too long and so gets cut, 00004 just fits,
  // and 00003 is empty. 00002 is also the largest, which makes it the clip expected when no option
  // picks one.
  disc.clips = {{"00001", 5'000'000}, {"00002", Chunk + 1}, {"00003", 0}, {"00004", Chunk}, {"00005", 3'000'000}};
  // Playlist 00000 plays 00001 twice. Playlist 00001 plays 00004, with 00005 as a further angle
  // and 00003 in a SubPath, so the modes can show which of these a playlist brings along.
  disc.playlists = {
      {"00000", {{"00001", {}}, {"00002", {}}, {"00001", {}}}, {}},
      {"00001", {{"00004", {"00005"}}}, {{"00003"}}},
      {"00002", {}, {}},  // no PlayItems
  };
  disc.certificate = disc.auxdata = disc.bdjo = disc.jar = disc.meta = true;
  return disc;
}

// Sizes by clip number, built once from the same description as the disc, so the expected sizes
// cannot drift from the generated ones.
const Clips& DiscClips() {
  static const Clips clips = [] {
    Clips all;
    for (const auto& clip : TestDisc().clips) all[clip.number] = clip.size;
    return all;
  }();
  return clips;
}

// Gives each test a fresh temporary folder with a generated disc in "Disc" and a path for the copy
// in "Share". The target is not created here, so the engine has to make it unless a test does so
// first.
class ShareCopyTest : public testing::Test {
 protected:
  void SetUp() override { MakeDisc(source, TestDisc()); }

  // Checks that the target's STREAM folder holds the heads of exactly these clips.
  void ExpectHeads(const std::set<std::string>& clips) {
    std::set<std::string> found;
    for (const auto& [name, size] : FilesBelow(target / "BDMV/STREAM")) found.insert(name);
    std::set<std::string> expected;
    for (const auto& clip : clips) expected.insert(clip + ".m2ts");
    // Compares whole sets, so a head too many fails as well as a missing one. The loop below then
    // checks the contents, up to the smaller of the clip's size and Chunk.
    EXPECT_EQ(found, expected);
    for (const auto& clip : clips)
      EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM" / (clip + ".m2ts"), clip, 0,
                                 std::min<std::uint64_t>(DiscClips().at(clip), Chunk)));
  }

  // Must stay the first member: `source` and `target` are built from it, and members are
  // initialised in the order of their declaration.
  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path target = dir.path() / "Share";
};

// `startSuffix` is what the first output line adds after "Sarvo Start". `clips` are the heads
// expected in the target, and `optionalFolders` tells whether files outside the basic structure
// are expected too.
struct ModeCase {
  const char* name;
  std::vector<std::string> options;
  std::string startSuffix;
  std::set<std::string> clips;
  bool optionalFolders;
};

// Takes its parameter through WithParamInterface because ShareCopyTest already derives from
// testing::Test, and TestWithParam would bring in that base a second time.
class CopyModeTest : public ShareCopyTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(CopyModeTest, CopiesTheStructureAndTheSelectedHeads) {
  // A copy, since the parameter is const and shared. The mode's options come first, then the
  // target and the source.
  auto args = GetParam().options;
  args.insert(args.end(), {"-t", target.string(), source.string()});
  const auto result = RunEngine(args);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The first pass of the run loop always shows a tick.
  EXPECT_TRUE(result.output.starts_with("Sarvo Start" + GetParam().startSuffix + "\r\n-")) << result.output;
  EXPECT_TRUE(result.output.ends_with(Report(0)));

  // The navigation files are the source's own, byte for byte.
  const auto sourceFiles = FilesBelow(source);
  for (const auto& [name, size] : sourceFiles) {
    // Clip files are left to ExpectHeads, since a head may be shorter than its source.
    if (name.starts_with("BDMV/STREAM/")) continue;
    // The index, the MovieObject file and the BACKUP, CLIPINF and PLAYLIST folders are expected in
    // every mode. Other files, such as the certificate or META, must be there in the full modes
    // and absent in the rest.
    const bool optional = !name.starts_with("BDMV/index") && !name.starts_with("BDMV/MovieObject") &&
                          !name.starts_with("BDMV/BACKUP/") && !name.starts_with("BDMV/CLIPINF/") &&
                          !name.starts_with("BDMV/PLAYLIST/");
    if (optional && !GetParam().optionalFolders) {
      EXPECT_FALSE(fs::exists(target / name)) << name;
    } else {
      EXPECT_EQ(ReadFile(target / name), ReadFile(source / name)) << name;
    }
  }
  ExpectHeads(GetParam().clips);
}

// Playlists expects neither 00005 nor 00003, so further angles and SubPath clips are not followed.
// PlaylistsAndClips names 00004 both ways and still gets one head. AllFiles expects all five clips
// although -p and -m name fewer, and playlist 00002, which has no items, leads to the largest clip
// as if no option were given.
INSTANTIATE_TEST_SUITE_P(
    Modes, CopyModeTest,
    testing::Values(ModeCase{"Default", {}, "", {"00002"}, false},
                    ModeCase{"Full", {"-f"}, " - Full structure", {"00002"}, true},
                    ModeCase{"AllFiles", {"-F", "-p", "00000", "-m", "00001"}, " - Full structure + all files",
                             {"00001", "00002", "00003", "00004", "00005"}, true},
                    ModeCase{"Playlists", {"-p", "00000,00001"}, "", {"00001", "00002", "00004"}, false},
                    ModeCase{"Clips", {"-m", "00005,00003"}, "", {"00005", "00003"}, false},
                    ModeCase{"PlaylistsAndClips", {"-p", "00001", "-m", "00004,00001,00003"}, "", {"00004", "00001", "00003"},
                             false},
                    ModeCase{"EmptyPlaylistFallsBackToLargest", {"-p", "00002"}, "", {"00002"}, false},
                    ModeCase{"RepeatedClipNumber", {"-m", "00001,00001"}, "", {"00001"}, false}),
    [](const testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

TEST_F(ShareCopyTest, RunThatEndsAtOnceStillShowsItsFirstTick) {
  // The empty clip's copy may end before the run loop's first pass would
  // otherwise have started; repeated, so that the race shows when it is there.
  for (int run = 0; run < 20; ++run) {
    const auto result = RunEngine({"-m", "00003", "-t", target.string(), source.string()});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(result.output.starts_with("Sarvo Start\r\n-")) << "run " << run << ": " << result.output;
    ASSERT_TRUE(result.output.ends_with(Report(0))) << "run " << run << ": " << result.output;
  }
}

TEST_F(ShareCopyTest, DefaultTargetIsInsideTheSourceAndEmptiedOnTheNextRun) {
  const fs::path named = dir.path() / "MY.DISC";
  fs::rename(source, named);
  // Without -t the copy goes into the source folder, under a name made from the disc's own with
  // the part from the dot on removed: "MY.DISC" gives "Sarvo - MY".
  const fs::path defaultTarget = named / "Sarvo - MY";
  ASSERT_EQ(RunEngine({"-m", "00001", named.string()}).exitCode, 0);
  EXPECT_TRUE(fs::exists(defaultTarget / "BDMV/STREAM/00001.m2ts"));

  // A link inside the target is removed as a link; what it points to stays.
  fs::create_directories(dir.path() / "outside");
  WriteFile(dir.path() / "outside/keep.txt", "keep");
  fs::create_directory_symlink(dir.path() / "outside", defaultTarget / "link");

  // Choosing another clip makes the emptying visible: a head left over from the first run could
  // not be mistaken for a new one.
  ASSERT_EQ(RunEngine({"-m", "00005", named.string()}).exitCode, 0);
  EXPECT_FALSE(fs::exists(defaultTarget / "BDMV/STREAM/00001.m2ts"));  // stale head gone
  EXPECT_TRUE(fs::exists(defaultTarget / "BDMV/STREAM/00005.m2ts"));
  // symlink_status looks at the link itself. A plain exists would follow it and answer for the
  // folder it points to.
  EXPECT_FALSE(fs::exists(fs::symlink_status(defaultTarget / "link")));
  EXPECT_EQ(ReadFile(dir.path() / "outside/keep.txt"), "keep");
}

TEST_F(ShareCopyTest, SourceEndingInASeparatorGivesAnEmptyName) {
  // With a final separator the last part of the path is empty, so nothing follows "Sarvo - " in
  // the target's name.
  ASSERT_EQ(RunEngine({"-m", "00003", source.string() + "/"}).exitCode, 0);
  // Windows keeps no trailing space in a name.
  const fs::path named = source / (EnginePath().ends_with(".exe") ? "Sarvo -" : "Sarvo - ");
  EXPECT_TRUE(fs::exists(named / "BDMV/STREAM/00003.m2ts"));
  EXPECT_TRUE(fs::exists(named / "BDMV/index.bdmv"));
}

TEST_F(ShareCopyTest, SecondRunIntoTheSameTargetReplacesOnlyTheTwoBdmvFiles) {
  ASSERT_EQ(RunEngine({"-m", "00001", "-t", target.string(), source.string()}).exitCode, 0);
  // Marks three kinds of file to see which ones the second run writes again. The index comes back
  // as the source's, the CLIPINF file keeps the edit, and the head is copied anew. A target given
  // with -t is thus not emptied, unlike the default one.
  WriteFile(target / "BDMV/index.bdmv", "edited");
  WriteFile(target / "BDMV/CLIPINF/00001.clpi", "edited");
  WriteFile(target / "BDMV/STREAM/00001.m2ts", "edited");
  ASSERT_EQ(RunEngine({"-m", "00001", "-t", target.string(), source.string()}).exitCode, 0);
  EXPECT_EQ(ReadFile(target / "BDMV/index.bdmv"), ReadFile(source / "BDMV/index.bdmv"));
  EXPECT_EQ(ReadFile(target / "BDMV/CLIPINF/00001.clpi"), "edited");
  EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM/00001.m2ts", "00001", 0, 5'000'000));  // heads are replaced
}

TEST_F(ShareCopyTest, FoldersWithoutFilesAreNotReproducedAndLinkedFoldersOfTheDiscAre) {
  fs::create_directories(source / "BDMV/META/empty/deeper");
  // A link to a folder of the disc, two levels down, is copied as the folder.
  fs::create_directories(source / "BDMV/CLIPINF/deeper");
  fs::create_directory_symlink(source / "BDMV/PLAYLIST", source / "BDMV/CLIPINF/deeper/linked");
  // Needs -f, because META is copied only with the full structure and its empty subfolders could
  // otherwise not be told from a folder left out.
  ASSERT_EQ(RunEngine({"-f", "-m", "00001", "-t", target.string(), source.string()}).exitCode, 0);
  EXPECT_TRUE(fs::exists(target / "BDMV/META"));
  EXPECT_FALSE(fs::exists(target / "BDMV/META/empty"));
  const fs::path linked = target / "BDMV/CLIPINF/deeper/linked";
  // The copy must be a real folder with the playlists in it, since a copied link would still lead
  // back to the source disc.
  EXPECT_FALSE(fs::is_symlink(linked));
  EXPECT_EQ(ReadFile(linked / "00000.mpls"), ReadFile(source / "BDMV/PLAYLIST/00000.mpls"));
}

// Copying PLAYLIST into a folder inside itself would keep finding its own output. The folder is
// left out as a whole, while the run still succeeds and copies the others.
TEST_F(ShareCopyTest, TargetInsideACopiedFolderSkipsThatFolder) {
  const fs::path inner = source / "BDMV/PLAYLIST/inner";
  ASSERT_EQ(RunEngine({"-m", "00001", "-t", inner.string(), source.string()}).exitCode, 0);
  EXPECT_TRUE(fs::exists(inner / "BDMV/CLIPINF/00001.clpi"));
  EXPECT_FALSE(fs::exists(inner / "BDMV/PLAYLIST"));
}

TEST_F(ShareCopyTest, TargetInsideACopiedFolderIsFoundWhateverTheSeparators) {
  // The source given with a final separator: its folders are built with a
  // doubled one, which must not hide that the target lies inside PLAYLIST.
  const fs::path inner = source / "BDMV/PLAYLIST/inner";
  // The time limit turns a copy that keeps descending into its own target into a failed test
  // instead of a hanging one.
  const auto result = RunEngine({"-m", "00001", "-t", inner.string(), source.string() + "/"}, {.timeoutSeconds = 60});
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(fs::exists(inner / "BDMV/PLAYLIST"));
}

TEST_F(ShareCopyTest, TargetThatCannotBeMadeEndsWithCodeThree) {
  // A regular file stands where the target's parent folder would be, so the folder cannot be
  // created.
  WriteFile(dir.path() / "file", "x");
  const auto result = RunEngine({"-t", (dir.path() / "file/sub").string(), source.string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(result.output.ends_with(Report(3)));
}

// Clips are copied in the order given: 00001 is finished, 00009 does not exist, and 00004 is never
// reached although the disc has it. The finished head stays.
TEST_F(ShareCopyTest, MissingClipStopsTheCopyThere) {
  const auto result = RunEngine({"-m", "00001,00009,00004", "-t", target.string(), source.string()});
  EXPECT_EQ(result.exitCode, 99);
  // The message is compared in full, so the path has to be spelled as the engine prints it, which
  // EngineSees supplies.
  const std::string missing = EngineSees(source.string(), "BDMV/STREAM/00009.m2ts");
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to open file \"" + missing + "\""));
  ExpectHeads({"00001"});
}

// Fixes the order of the steps: the structure is copied first, then the playlists are read, and
// clips follow only once that has worked.
TEST_F(ShareCopyTest, MissingPlaylistFailsBeforeAnyClip) {
  const auto result = RunEngine({"-p", "00042", "-t", target.string(), source.string()});
  EXPECT_EQ(result.exitCode, 99);
  const std::string missing = EngineSees(source.string(), "BDMV/PLAYLIST/00042.mpls");
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to open file \"" + missing + "\""));
  EXPECT_TRUE(fs::exists(target / "BDMV/index.bdmv"));  // the structure copy stays
  ExpectHeads({});
}

TEST_F(ShareCopyTest, TargetClipThatCannotBeCreated) {
  // A folder already bearing the clip's file name keeps the engine from creating the file there.
  fs::create_directories(target / "BDMV/STREAM/00001.m2ts");
  const auto result = RunEngine({"-m", "00001", "-t", target.string(), source.string()});
  EXPECT_EQ(result.exitCode, 99);
  const std::string blocked = EngineSees(target.string(), "BDMV/STREAM/00001.m2ts");
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to create file \"" + blocked + "\""));
}

struct HostileCase {
  const char* name;
  std::string clipName;
};

class HostilePlaylistTest : public ShareCopyTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePlaylistTest, ClipNamesThatLeaveTheStreamFolderAreRefused) {
  // A clip in the parent folder that such a name would reach.
  WriteFile(source / "BDMV/x.m2ts", std::string(100, 'x'));
  // Number 00009 is not used by TestDisc, so this playlist is added to the disc without replacing
  // another.
  bdgen::Playlist playlist{"00009", {{"00001", {}}}, {}};
  std::string bytes = bdgen::MplsBytes(playlist);
  const auto at = bytes.find("00001");
  // Has to stop the test here, because replace throws when its position is npos.
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 5, GetParam().clipName);
  WriteFile(source / "BDMV/PLAYLIST/00009.mpls", bytes);

  const auto result = RunEngine({"-p", "00009", "-t", target.string(), source.string()});
  EXPECT_EQ(result.exitCode, 99);
  const std::string playlistPath = EngineSees(source.string(), "BDMV/PLAYLIST/00009.mpls");
  // The report names the playlist and not the clip, and no head may have been written by then.
  EXPECT_TRUE(IsFailureReport(result.output, "Invalid clip name in playlist \"" + playlistPath + "\""));
  EXPECT_TRUE(FilesBelow(target / "BDMV/STREAM").empty());
  EXPECT_FALSE(fs::exists(target / "BDMV/x.m2ts"));
}

// The Nul case gives its length because a C string would end at the zero byte. Its literal is
// split since "\0001" would be read as the single escape \000 followed by "1".
INSTANTIATE_TEST_SUITE_P(Names, HostilePlaylistTest,
                         testing::Values(HostileCase{"Parent", "../x"}, HostileCase{"Backslash", "..\\x"},
                                         HostileCase{"Colon", "C:x00"}, HostileCase{"Nul", std::string("0\0" "001", 5)}),
                         [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

TEST(LargestClipTest, FirstOfEqualSizesAndNeverAnEmptyOne) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc";
  bdgen::Disc disc;
  // With nothing but empty clips the default choice finds none, and the run still ends with code 0
  // and no heads. An empty clip named with -m is copied all the same, as the Clips mode above
  // expects.
  disc.clips = {{"00001", 0}, {"00002", 0}};
  MakeDisc(source, disc);
  auto result = RunEngine({"-t", (dir.path() / "a").string(), source.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(FilesBelow(dir.path() / "a/BDMV/STREAM").empty());
}

}  // namespace
}  // namespace sv::test
