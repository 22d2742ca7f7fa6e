// Disc images as the source, end to end through the built engine: every copy
// mode gives what it gives from the disc folder, a prepared copy of an image
// restores the original clips, and damaged or wrong images end with their
// exit codes.
#include <gtest/gtest.h>

#include <functional>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/ImageFixture.h"
#include "support/UdfPatch.h"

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
    dir_ = new TempFolder;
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

  static TempFolder* dir_;
  TempFolder out;
};

TempFolder* ImageSourceTest::dir_ = nullptr;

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
  // Reading the image says nothing on standard error (the window shows it).
  EXPECT_EQ(imageRun.errors, "");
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

// A default target beside an image that cannot be made is refused as a
// given one is, saying why; nothing else is written beside the image.
TEST_F(ImageSourceTest, DefaultTargetBesideTheImageThatCannotBeMadeEndsWithThree) {
  const fs::path image = out.path() / "Some Film.iso";
  fs::copy_file(Image(), image);
  WriteFile(out.path() / "Sarvo - Some Film", "in the way");
  const auto result = RunEngine({"-m", "00001", image.string()});
  EXPECT_EQ(result.exitCode, 3) << result.output;
  // The folder beside the image, joined with the engine's separator.
  EXPECT_NE(result.errors.find("Sarvo - Some Film\" is not a folder"), std::string::npos) << result.errors;
  EXPECT_EQ(ReadFile(out.path() / "Sarvo - Some Film"), "in the way");
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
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

// A digest of every byte of a file (64-bit FNV-1a): an image before and
// after a run.
std::uint64_t Digest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  std::uint64_t hash = 0xcbf29ce484222325;
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash ^= static_cast<std::uint8_t>(buffer[static_cast<std::size_t>(i)]);
      hash *= 0x100000001b3;
    }
  }
  return hash;
}

// The last allocation descriptor of a file, shortened by `bytes`.
void ShortenLastExtent(UdfImage& image, const std::string& path, std::uint32_t bytes) {
  const auto entry = image.EntryOf(path);
  const auto extents = image.Extents(entry);
  ASSERT_FALSE(extents.empty()) << path;
  const auto& last = extents.back();
  ASSERT_GT(last.length, bytes) << path;
  image.SetExtent(entry, last, last.length - bytes, last.block);
}

// The first allocation descriptor of a file, moved to start `blocks` after
// the image's end (before it when negative).
void MoveFirstExtent(UdfImage& image, const std::string& path, std::int64_t blocks) {
  const auto entry = image.EntryOf(path);
  const auto extents = image.Extents(entry);
  ASSERT_FALSE(extents.empty()) << path;
  image.SetExtent(entry, extents.front(), extents.front().length,
                  static_cast<std::uint32_t>(image.EndBlock() + blocks));
}

// A folder entry made to lead to another folder's File Entry.
void Redirect(UdfImage& image, const std::string& entry, std::uint32_t block) {
  image.SetFidTarget(image.Find(entry), block);
}

struct DamageCase {
  const char* name;
  std::vector<std::string> options;
  std::function<void(UdfImage&)> damage;
  const char* before;  // the failure text: before, the damaged path in the image, after
  const char* named;
  const char* after;
  const char* clip;    // the clip the run reads
  const char* looped;  // the folder entry that leads back, or nullptr
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedImageTest : public ImageSourceTest, public testing::WithParamInterface<DamageCase> {};

// A damaged image ends the run with 99 naming the folder or file; no clip
// written holds a byte that is not the clip's (no zeros, no other bytes of
// the image), nothing is copied into a folder that leads back, and the
// image is not changed.
TEST_P(DamagedImageTest, EndsNamingTheDamage) {
  const DamageCase& c = GetParam();
  const fs::path damaged = out.path() / "Damaged.iso";
  {
    UdfImage image(Image());
    c.damage(image);
    if (HasFatalFailure()) return;
    image.Write(damaged);
  }
  const std::uint64_t before = Digest(damaged);
  const fs::path target = out.path() / "Target";
  auto args = c.options;
  args.insert(args.end(), {"-t", target.string(), damaged.string()});
  const auto result = RunEngine(args);
  EXPECT_EQ(result.exitCode, 99) << result.output << result.errors;
  const std::string message = std::string(c.before) + EngineSees(damaged.string(), c.named) + c.after;
  EXPECT_TRUE(IsFailureReport(result.output, message)) << result.output;
  EXPECT_EQ(Digest(damaged), before);

  // What the clip's pieces hold: a whole clip or its head from its start,
  // a cut clip's middle and end chunks from where they lie in it.
  const std::uint64_t size = [&] {
    for (const auto& clip : ImageDisc().clips)
      if (clip.number == c.clip) return clip.size;
    return std::uint64_t{0};
  }();
  const std::string base = c.clip;
  const std::map<std::string, std::uint64_t> pieces = {
      {base + ".m2ts", 0},
      {base + "/" + base + "_2.m2ts", Chunk},
      {base + "/" + base + "_3.m2ts", size - (size % Chunk + Chunk)}};
  for (const auto& [name, length] : FilesBelow(target / "BDMV/STREAM")) {
    const auto piece = pieces.find(name);
    if (piece == pieces.end()) {
      ADD_FAILURE() << "unexpected file " << name;
      continue;
    }
    EXPECT_EQ(bdgen::FirstMismatch((target / "BDMV/STREAM" / name).string(), 0, c.clip, piece->second, length), -1)
        << name;
  }
  EXPECT_FALSE(fs::exists(target / "BDMV/STREAM/restore.disc"));
  // Nothing is copied below a folder entry that leads back.
  if (c.looped) {
    EXPECT_EQ(FilesBelow(target / c.looped), (std::map<std::string, std::uintmax_t>{}));
  }
}

const char* const LoopText = "\" leads back to a folder it lies in";

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedImageTest,
    testing::Values(
        // BDMV/BACKUP/CLIPINF leads back to BDMV.
        DamageCase{"BackupLeadsToBdmv", {"-m", "00001"},
                   [](UdfImage& image) { Redirect(image, "BDMV/BACKUP/CLIPINF", image.Find("BDMV").icbBlock); },
                   "Folder \"", "BDMV/BACKUP/CLIPINF", LoopText, "00001", "BDMV/BACKUP/CLIPINF"},
        // BDMV/BACKUP/PLAYLIST leads to the root, which holds no file of its own:
        // BDMV is reached again below it.
        DamageCase{"BackupLeadsToRoot", {"-m", "00001"},
                   [](UdfImage& image) { Redirect(image, "BDMV/BACKUP/PLAYLIST", image.RootBlock()); },
                   "Folder \"", "BDMV/BACKUP/PLAYLIST/BDMV", LoopText, "00001",
                   "BDMV/BACKUP/PLAYLIST"},
        // A clip whose extents end 4 blocks before its size.
        DamageCase{"ExtentShortByBlocks", {"-m", "00001"},
                   [](UdfImage& image) { ShortenLastExtent(image, "BDMV/STREAM/00001.m2ts", 4 * 2048); },
                   "Unable to read file \"", "BDMV/STREAM/00001.m2ts", "\"", "00001", nullptr},
        // The same for a clip that a prepared copy cuts: its end chunk is missing.
        DamageCase{"PreparedExtentShortByBlocks", {"-r", "-m", "00004"},
                   [](UdfImage& image) { ShortenLastExtent(image, "BDMV/STREAM/00004.m2ts", 4 * 2048); },
                   "Unable to read file \"", "BDMV/STREAM/00004.m2ts", "\"", "00004", nullptr},
        // A clip whose data would start past the image's end.
        DamageCase{"ExtentPastTheEnd", {"-m", "00001"},
                   [](UdfImage& image) { MoveFirstExtent(image, "BDMV/STREAM/00001.m2ts", 10); },
                   "Unable to read file \"", "BDMV/STREAM/00001.m2ts", "\"", "00001", nullptr},
        // A clip whose data start in the image's last blocks and run past its end.
        DamageCase{"ExtentRunsPastTheEnd", {"-m", "00001"},
                   [](UdfImage& image) { MoveFirstExtent(image, "BDMV/STREAM/00001.m2ts", -3); },
                   "Unable to read file \"", "BDMV/STREAM/00001.m2ts", "\"", "00001", nullptr}),
    [](const testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

}  // namespace
}  // namespace sv::test
