// A 3D disc end to end through the built engine, from its folder and from
// its image: a share copy keeps both views and the SSIF heads, a restore
// preparation cuts the SSIF files as it cuts clips, and a restore brings
// both back, every file's bytes checked against the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/ImageFixture.h"

namespace sv::test {
namespace {

constexpr std::uint64_t Chunk = 20'951'040;
// Just above the cut threshold: a head, a middle chunk written twice and an
// end chunk from here.
constexpr std::uint64_t BigClip = 90'000'017, BigSsif = 90'000'001, EndOffset = 62'853'120;

// Playlist 00000 plays 00001 in 3D (dependent view 00002, SSIF 00001);
// playlist 00001 plays 00003, which has a small SSIF file.
bdgen::Disc StereoDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", BigClip}, {"00002", 3'000'000}, {"00003", 1'000'000}};
  bdgen::Playlist film{"00000", {{"00001", {}}}, {}};
  film.dependentView = {"00002"};
  disc.playlists = {film, {"00001", {{"00003", {}}}, {}}};
  disc.stereoscopic = true;
  disc.ssif = {{"00001", BigSsif}, {"00003", 1'500'000}};
  return disc;
}

class StereoDiscTest : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    MakeDisc(dir_->path() / "Disc", StereoDisc());
    ASSERT_TRUE(MakeImage(dir_->path() / "Disc", dir_->path() / "Disc.iso"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The folder, or its image.
  static std::string Source() { return (dir_->path() / (GetParam() ? "Disc.iso" : "Disc")).string(); }

  static TempFolder* dir_;
  TempFolder out;
};
TempFolder* StereoDiscTest::dir_ = nullptr;

// The bytes each file of a target's stream folder must hold: the source
// file's (by its pattern name) from an offset.
struct Expected {
  std::string file;  // below BDMV/STREAM
  std::string pattern;
  std::uint64_t offset, size;
};

void ExpectStreamFiles(const fs::path& target, const std::vector<Expected>& expected) {
  std::map<std::string, std::uintmax_t> sizes;
  for (const auto& e : expected) sizes[e.file] = e.size;
  EXPECT_EQ(FilesBelow(target / "BDMV/STREAM"), sizes);
  for (const auto& e : expected) {
    if (e.pattern.empty()) continue;
    EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM" / e.file, e.pattern, e.offset, e.size)) << e.file;
  }
}

const std::string Ssif1 = bdgen::SsifPattern("00001"), Ssif3 = bdgen::SsifPattern("00003");

TEST_P(StereoDiscTest, ShareCopyKeepsBothViewsAndTheSsifHeads) {
  const fs::path chosen = out.path() / "Chosen", all = out.path() / "All";
  const auto byPlaylist = RunEngine({"-p", "00000", "-t", chosen.string(), Source()});
  ASSERT_EQ(byPlaylist.exitCode, 0) << byPlaylist.output << byPlaylist.errors;
  ExpectStreamFiles(chosen, {{"00001.m2ts", "00001", 0, Chunk},
                             {"00002.m2ts", "00002", 0, 3'000'000},
                             {"SSIF/00001.ssif", Ssif1, 0, Chunk}});
  // -F: every clip and every SSIF file.
  const auto allFiles = RunEngine({"-F", "-t", all.string(), Source()});
  ASSERT_EQ(allFiles.exitCode, 0) << allFiles.output << allFiles.errors;
  ExpectStreamFiles(all, {{"00001.m2ts", "00001", 0, Chunk},
                          {"00002.m2ts", "00002", 0, 3'000'000},
                          {"00003.m2ts", "00003", 0, 1'000'000},
                          {"SSIF/00001.ssif", Ssif1, 0, Chunk},
                          {"SSIF/00003.ssif", Ssif3, 0, 1'500'000}});
}

// A file rebuilt from its head, its middle chunk twice and its end.
void ExpectRebuilt(const fs::path& file, const std::string& pattern, std::uint64_t size) {
  ASSERT_EQ(fs::file_size(file), size) << file;
  const std::string path = file.string();
  EXPECT_EQ(bdgen::FirstMismatch(path, 0, pattern, 0, 2 * Chunk), -1) << file;
  EXPECT_EQ(bdgen::FirstMismatch(path, 2 * Chunk, pattern, Chunk, Chunk), -1) << file;
  EXPECT_EQ(bdgen::FirstMismatch(path, EndOffset, pattern, EndOffset, size - EndOffset), -1) << file;
}

TEST_P(StereoDiscTest, PreparedCopyCutsAndRestoresTheSsifFiles) {
  const fs::path prepared = out.path() / "Prepared";
  const auto prepare = RunEngine({"-p", "00000,00001", "-r", "-t", prepared.string(), Source()});
  ASSERT_EQ(prepare.exitCode, 0) << prepare.output << prepare.errors;
  const std::vector<Expected> chunks = {
      {"00001.m2ts", "00001", 0, Chunk},
      {"00001/00001_2.m2ts", "00001", Chunk, Chunk},
      {"00001/00001_3.m2ts", "00001", EndOffset, BigClip - EndOffset},
      {"00002.m2ts", "00002", 0, 3'000'000},
      {"00003.m2ts", "00003", 0, 1'000'000},
      {"restore.disc", "", 0, 28},
      {"SSIF/00001.ssif", Ssif1, 0, Chunk},
      {"SSIF/00001/00001_2.ssif", Ssif1, Chunk, Chunk},
      {"SSIF/00001/00001_3.ssif", Ssif1, EndOffset, BigSsif - EndOffset},
      {"SSIF/00003.ssif", Ssif3, 0, 1'500'000},
      {"SSIF/restore.disc", "", 0, 28},
  };
  ExpectStreamFiles(prepared, chunks);
  EXPECT_EQ(ReadFile(prepared / "BDMV/STREAM/restore.disc"), "90000017\r\n00001 2 90000017\r\n");
  EXPECT_EQ(ReadFile(prepared / "BDMV/STREAM/SSIF/restore.disc"), "90000001\r\n00001 2 90000001\r\n");

  const auto restore = RunEngine({"-R", prepared.string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.output << restore.errors;
  ExpectRebuilt(prepared / "BDMV/STREAM/00001.m2ts", "00001", BigClip);
  ExpectRebuilt(prepared / "BDMV/STREAM/SSIF/00001.ssif", Ssif1, BigSsif);
  // The heads moved into their chunk folders; the whole files are as they were.
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/00001/00001.m2ts", "00001", 0, Chunk));
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/SSIF/00001/00001.ssif", Ssif1, 0, Chunk));
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/SSIF/00003.ssif", Ssif3, 0, 1'500'000));
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/00002.m2ts", "00002", 0, 3'000'000));
  // The progress counts both lists and ends at their sum.
  EXPECT_TRUE(restore.output.ends_with("Total-Progress: 100% <> File-Progress: 100%\r\n" + Report(0)))
      << restore.output;
}

// A clip named SSIF.m2ts has its chunk folder where the SSIF files are:
// both lists share the folder, and a restore brings back every file whole.
TEST(StereoClipNamesTest, AClipNamedLikeTheSsifFolderKeepsBothLists) {
  TempFolder dir;
  const fs::path disc = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(disc, StereoDisc());
  ASSERT_TRUE(bdgen::WriteClipFile((disc / "BDMV/STREAM/SSIF.m2ts").string(), "SSIF", BigClip));
  const auto prepare = RunEngine({"-F", "-r", "-t", prepared.string(), disc.string()});
  ASSERT_EQ(prepare.exitCode, 0) << prepare.output << prepare.errors;
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/SSIF/SSIF_2.m2ts", "SSIF", Chunk, Chunk));
  EXPECT_EQ(ReadFile(prepared / "BDMV/STREAM/SSIF/restore.disc"), "90000001\r\n00001 2 90000001\r\n");

  const auto restore = RunEngine({"-R", prepared.string()});
  ASSERT_EQ(restore.exitCode, 0) << restore.output << restore.errors;
  ExpectRebuilt(prepared / "BDMV/STREAM/SSIF.m2ts", "SSIF", BigClip);
  ExpectRebuilt(prepared / "BDMV/STREAM/00001.m2ts", "00001", BigClip);
  ExpectRebuilt(prepared / "BDMV/STREAM/SSIF/00001.ssif", Ssif1, BigSsif);
  EXPECT_TRUE(HoldsClipBytes(prepared / "BDMV/STREAM/SSIF/00003.ssif", Ssif3, 0, 1'500'000));
}

// An SSIF folder that cannot be read fails the run with its name and the
// system's reason: a 3D copy without its SSIF files is no right result.
TEST(StereoClipNamesTest, AnUnreadableSsifFolderFailsTheRun) {
  if (const char* launcher = std::getenv("SARVO_ENGINE_LAUNCHER"); launcher && *launcher)
    GTEST_SKIP() << "folder permissions are this system's";
  // Root reads every folder: the engine then runs as an unprivileged user.
  EngineOptions options;
  std::vector<std::string> launch;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to run as another user";
    options.program = "/usr/bin/setpriv";
    launch = {"--reuid=65534", "--regid=65534", "--clear-groups", EnginePath()};
  }
  TempFolder dir;
  fs::permissions(dir.path(), fs::perms::all);
  const fs::path disc = dir.path() / "Disc", target = dir.path() / "Copy";
  MakeDisc(disc, StereoDisc());
  fs::permissions(disc / "BDMV/STREAM/SSIF", fs::perms::none);
  launch.insert(launch.end(), {"-p", "00000", "-t", target.string(), disc.string()});
  const auto run = RunEngine(launch, options);
  fs::permissions(disc / "BDMV/STREAM/SSIF", fs::perms::owner_all);
  const std::string folder = (disc / "BDMV/STREAM/SSIF").string();
  EXPECT_TRUE(IsFailureReport(run.output, "Unable to read folder \"" + folder + "\"")) << run.output;
  EXPECT_NE(run.errors.find("Unable to read folder \"" + folder + "\": Permission denied"), std::string::npos)
      << run.errors;
  EXPECT_FALSE(fs::exists(target / "BDMV/STREAM/00001.m2ts"));
}

INSTANTIATE_TEST_SUITE_P(Sources, StereoDiscTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Image" : "Folder"; });

}  // namespace
}  // namespace sv::test
