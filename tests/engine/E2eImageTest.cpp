// Disc images as the source, end to end through the built engine: every copy
// mode gives what it gives from the disc folder, a prepared copy of an image
// restores the original clips, and damaged or wrong images end with their
// exit codes.
#include <gtest/gtest.h>

#include "DiscFixture.h"
#include "EngineRun.h"
#include "ImageFixture.h"

namespace sv::test {
namespace {

constexpr std::uint64_t Chunk = 20'951'040;

bdgen::Disc ImageDisc() {
  bdgen::Disc disc;
  // 00004 is above the cut threshold of -r, 00002 one byte above a chunk.
  disc.clips = {{"00001", 5'000'000}, {"00002", Chunk + 1}, {"00003", 0}, {"00004", 90'000'017}, {"00005", 3'000'000}};
  disc.playlists = {
      {"00000", {{"00001", {}}, {"00002", {}}}, {}},
      {"00001", {{"00004", {"00005"}}}, {{"00003"}}},
  };
  disc.certificate = disc.auxdata = disc.bdjo = disc.jar = disc.meta = true;
  return disc;
}

// One disc folder and its image for all tests here: writing the image takes
// udfclient several seconds.
class ImageSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    MakeDisc(Folder(), ImageDisc());
    ASSERT_TRUE(MakeImage(Folder(), Image()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Folder() { return dir_->path() / "Disc"; }
  static fs::path Image() { return dir_->path() / "My Disc.iso"; }

  // Every file below `a` and `b` the same, byte for byte.
  static void ExpectSameTree(const fs::path& a, const fs::path& b) {
    const auto files = FilesBelow(a);
    ASSERT_EQ(files, FilesBelow(b));
    for (const auto& [name, size] : files) EXPECT_TRUE(ReadFile(a / name) == ReadFile(b / name)) << name;
  }

  static TempDir* dir_;
  TempDir out;
};

TempDir* ImageSourceTest::dir_ = nullptr;

struct ModeCase {
  const char* name;
  std::vector<std::string> options;
};

class ImageModeTest : public ImageSourceTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ImageModeTest, WritesWhatTheFolderGives) {
  std::vector<std::string> fromFolder = GetParam().options, fromImage = GetParam().options;
  fromFolder.insert(fromFolder.end(), {"-t", (out.path() / "FromFolder").string(), Folder().string()});
  fromImage.insert(fromImage.end(), {"-t", (out.path() / "FromImage").string(), Image().string()});
  const auto folderRun = RunEngine(fromFolder);
  ASSERT_EQ(folderRun.exitCode, 0) << folderRun.output;
  const auto imageRun = RunEngine(fromImage);
  ASSERT_EQ(imageRun.exitCode, 0) << imageRun.output << imageRun.errors;
  EXPECT_TRUE(imageRun.output.ends_with(Report(0)));
  ExpectSameTree(out.path() / "FromFolder", out.path() / "FromImage");
}

INSTANTIATE_TEST_SUITE_P(Modes, ImageModeTest,
                         testing::Values(ModeCase{"Default", {}}, ModeCase{"Full", {"-f"}},
                                         ModeCase{"AllFiles", {"-F"}},
                                         ModeCase{"PlaylistsAndClips", {"-p", "00000,00001", "-m", "00003"}},
                                         ModeCase{"Prepare", {"-r"}}, ModeCase{"AllFilesPrepare", {"-F", "-r"}},
                                         ModeCase{"FullPreparePlaylist", {"-f", "-r", "-p", "00001"}}),
                         [](const testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

// A restore rebuilds a cut clip from its real head (two chunks), its middle
// chunk repeated and its real end; clips up to the threshold are whole.
TEST_F(ImageSourceTest, PreparedCopyOfAnImageRestoresTheOriginalClips) {
  for (const fs::path& source : {Image(), Folder()}) {
    const fs::path prepared = out.path() / ("Prepared" + source.extension().string());
    const auto prepare = RunEngine({"-F", "-r", "-t", prepared.string(), source.string()});
    ASSERT_EQ(prepare.exitCode, 0) << prepare.output;
    ASSERT_TRUE(fs::exists(prepared / "BDMV/STREAM/restore.disc"));
    const auto restore = RunEngine({"-R", prepared.string()});
    ASSERT_EQ(restore.exitCode, 0) << restore.output;
  }
  const fs::path restored = out.path() / "Prepared.iso/BDMV/STREAM";
  for (const auto& clip : ImageDisc().clips) {
    const fs::path file = restored / (clip.number + ".m2ts");
    if (clip.size <= 83'804'160) {
      EXPECT_TRUE(HoldsClipBytes(file, clip.number, 0, clip.size));
      continue;
    }
    ASSERT_EQ(fs::file_size(file), clip.size);
    EXPECT_EQ(bdgen::FirstMismatch(file.string(), 0, clip.number, 0, 2 * Chunk), -1);
    const std::uint64_t endChunk = clip.size % Chunk + Chunk;  // the rest is short: the last whole chunk too
    EXPECT_EQ(bdgen::FirstMismatch(file.string(), clip.size - endChunk, clip.number, clip.size - endChunk, endChunk), -1);
  }
  ExpectSameTree(out.path() / "Prepared", out.path() / "Prepared.iso");
}

TEST_F(ImageSourceTest, DefaultTargetLiesBesideTheImage) {
  const fs::path image = out.path() / "Some Film.iso";
  fs::copy_file(Image(), image);
  const auto result = RunEngine({"-m", "00001", image.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(HoldsClipBytes(out.path() / "Sarvo - Some Film/BDMV/STREAM/00001.m2ts", "00001", 0, 5'000'000));
  EXPECT_TRUE(fs::exists(out.path() / "Sarvo - Some Film/BDMV/index.bdmv"));
}

TEST_F(ImageSourceTest, WrongSourcesEndWithTheirCodes) {
  WriteFile(out.path() / "text.iso", "no image\n");
  // A UDF image without a disc structure.
  fs::create_directories(out.path() / "Other/DATA");
  WriteFile(out.path() / "Other/DATA/file.txt", "some data\n");
  ASSERT_TRUE(MakeImage(out.path() / "Other", out.path() / "other.iso"));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
  };
  const std::string target = (out.path() / "Target").string();
  for (const Case& c : {Case{"missing image", {"-t", target, (out.path() / "missing.iso").string()}, 1},
                        Case{"no image", {"-t", target, (out.path() / "text.iso").string()}, 1},
                        Case{"no disc structure", {"-t", target, (out.path() / "other.iso").string()}, 2},
                        Case{"restore of an image", {"-R", Image().string()}, 4},
                        Case{"restore of no image", {"-R", (out.path() / "text.iso").string()}, 1}}) {
    const auto result = RunEngine(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.output;
    EXPECT_TRUE(result.output.ends_with(Report(c.exitCode))) << c.name << ": " << result.output;
  }
  EXPECT_FALSE(fs::exists(target));
}

// An image cut inside its largest clip: the run fails with 99 and names that
// clip inside the image, for the share copy and for -r alike.
TEST_F(ImageSourceTest, CutImageFailsNamingTheFileInside) {
  const std::int64_t clipAt = ClipOffsetInImage(Image(), "00004");
  ASSERT_GE(clipAt, 0);
  const fs::path cut = out.path() / "Cut.iso";
  WriteCutImage(Image(), cut, static_cast<std::uintmax_t>(clipAt) + 7'000'000);
  const std::string message = "Unable to read file \"" + EngineSees(cut.string(), "BDMV/STREAM/00004.m2ts") + "\"";
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-m", "00004"},
                                                  std::vector<std::string>{"-r", "-m", "00004"}}) {
    auto args = options;
    args.insert(args.end(), {"-t", (out.path() / "FromCut").string(), cut.string()});
    const auto result = RunEngine(args);
    EXPECT_EQ(result.exitCode, 99) << result.output;
    EXPECT_TRUE(IsFailureReport(result.output, message)) << result.output;
  }
}

}  // namespace
}  // namespace sv::test
