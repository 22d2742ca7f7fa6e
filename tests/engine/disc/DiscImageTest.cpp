// The disc image layer on UDF images made by Debian's tools from generated
// discs, checked against the disc folder and against 7z's reading.
#include "disc/DiscImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "support/DiscFixture.h"
#include "support/ImageFixture.h"

namespace sv::test {
namespace {

// This is 1,023 times 2,048, so whole blocks begin on the image's 2,048-byte grid.
constexpr std::uint64_t Block = 2'095'104;  // the engine's copy block

// Clip 00001 is 3 * 2,095,104 + 777 = 6,286,089 bytes, so its last block is a short one, and 00003
// is empty. The tests below repeat the size of 00001 as a formula, so a change here has to be made
// there as well.
bdgen::Disc ImageDisc() {
  bdgen::Disc disc;
  // Sizes off the 2,048-byte grid and one clip of several copy blocks.
  disc.clips = {{"00001", 3 * Block + 777}, {"00002", 100'001}, {"00003", 0}};
  disc.playlists = {{"00001", {{"00001", {}}, {"00002", {}}}, {}}};
  disc.certificate = disc.auxdata = disc.bdjo = disc.jar = disc.meta = true;
  return disc;
}

// One disc folder and its image for the whole suite: udfclient takes seconds.
class DiscImageTest : public testing::Test {
 protected:
  // The folder has to be complete before the image is made from it. Both stay unchanged through
  // the suite, because every test compares against them.
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    MakeDisc(Folder(), ImageDisc());
    ASSERT_TRUE(MakeImage(Folder(), ImagePath()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Folder() { return dir_->path() / "Disc"; }
  static fs::path ImagePath() { return dir_->path() / "Disc.iso"; }

  // Each test opens the image afresh. A fatal failure in SetUp makes GoogleTest skip the test's
  // body, so no test runs on an image that did not open.
  void SetUp() override { ASSERT_EQ(image.Open(ImagePath().string()), DiscImage::OpenResult::Ok); }

  // Every file below `folder` in the image, by path, with its size.
  std::map<std::string, std::uint64_t> ImageFilesBelow(const std::string& folder, int depth = 0) {
    std::map<std::string, std::uint64_t> files;
    std::vector<FolderEntry> entries;
    // A fatal ASSERT needs a function that returns void, so a failed listing is recorded here and
    // the walk goes on with whatever entries it has.
    EXPECT_TRUE(image.ListFolder(folder, entries)) << folder;
    for (const auto& entry : entries) {
      // The root is the empty string, so its entries are taken without a slash: BDMV and not
      // /BDMV. The keys must match those of FilesBelow for the maps to compare equal.
      const std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
      // The depth limit keeps the walk finite should a misread image list a folder inside itself.
      // Folders found at depth 8 are not entered, so a deeper test disc would need a higher limit.
      if (entry.isFolder && depth < 8)
        files.merge(ImageFilesBelow(path, depth + 1));
      else if (!entry.isFolder)
        files[path] = entry.size;
    }
    return files;
  }

  static TempFolder* dir_;
  DiscImage image;
};

TempFolder* DiscImageTest::dir_ = nullptr;

TEST_F(DiscImageTest, ListsTheFolderTreeWithItsSizes) {
  // Comparing whole maps catches a missing file, an extra one and a wrong size alike.
  EXPECT_EQ(ImageFilesBelow(""), FilesBelow(Folder()));
  EXPECT_TRUE(image.FolderExists("BDMV/STREAM"));
  EXPECT_TRUE(image.FolderExists(""));
  EXPECT_FALSE(image.FolderExists("BDMV/index.bdmv"));
  EXPECT_FALSE(image.FolderExists("BDMV/NONE"));
  EXPECT_TRUE(image.FileExists("BDMV/index.bdmv"));
  EXPECT_FALSE(image.FileExists("BDMV/STREAM"));
  EXPECT_FALSE(image.FileExists("BDMV/none.bdmv"));
  EXPECT_EQ(image.FileSize("BDMV/STREAM/00001.m2ts"), static_cast<std::int64_t>(3 * Block + 777));
  // An empty file answers 0 and a missing one -1, so callers have to test for a negative size and
  // not for zero.
  EXPECT_EQ(image.FileSize("BDMV/STREAM/00003.m2ts"), 0);
  EXPECT_EQ(image.FileSize("BDMV/NONE/x"), -1);
}

TEST_F(DiscImageTest, ReadsWholeFilesAsTheFolderHoldsThem) {
  for (const auto& [path, size] : FilesBelow(Folder())) {
    std::string contents;
    ASSERT_TRUE(image.ReadWholeFile(path, contents)) << path;
    // Compared as a plain condition, so that a mismatch prints the path and not megabytes of clip
    // data.
    EXPECT_TRUE(contents == ReadFile(Folder() / path)) << path;
  }
  // The text put in beforehand shows that a failed read empties the caller's string and does not
  // leave old contents to be taken for the file's.
  std::string contents = "left over";
  EXPECT_FALSE(image.ReadWholeFile("BDMV/none.bdmv", contents));
  EXPECT_TRUE(contents.empty());
  EXPECT_FALSE(image.ReadWholeFile("BDMV", contents));
}

// Reads in the engine's copy blocks and at odd places give the clip's bytes.
TEST_F(DiscImageTest, ReadsStreamsInBlocksAndFromAnyPosition) {
  struct Case {
    std::uint64_t from;
    std::uint64_t pieceSize;
  };
  const std::uint64_t size = 3 * Block + 777;
  // The starts and piece sizes cross boundaries in different ways. From 1000 in pieces of 5000,
  // reads begin inside a sector; from size - 10, one read gives just 10 bytes; from Block - 1 in
  // threes, the first read already spans two copy blocks.
  for (const Case& c : {Case{0, Block}, Case{0, 4096}, Case{1000, 5000}, Case{2048, Block}, Case{size - 10, Block},
                        Case{Block - 1, 3}}) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " in pieces of " << c.pieceSize);
    ImageFile file;
    ASSERT_TRUE(file.Open(image, "BDMV/STREAM/00001.m2ts"));
    ASSERT_EQ(file.Size(), static_cast<std::int64_t>(size));
    ASSERT_TRUE(file.Seek(c.from));
    std::vector<std::uint8_t> piece(c.pieceSize), expected(c.pieceSize);
    std::uint64_t at = c.from;
    while (at < size) {
      const std::int64_t got = file.Read(piece.data(), static_cast<std::int64_t>(c.pieceSize));
      // A read may fall short only at the clip's end. From 2048 in whole blocks, the reads give
      // Block, Block and then 2,093,833 bytes, which is what the clip has left.
      ASSERT_EQ(static_cast<std::uint64_t>(got), std::min(c.pieceSize, size - at));
      // The expected bytes are computed from the position alone, so data from the wrong place in
      // the image shows up even when the count is right.
      bdgen::FillClipBytes("00001", at, expected.data(), static_cast<std::size_t>(got));
      ASSERT_TRUE(std::equal(piece.begin(), piece.begin() + got, expected.begin())) << "at " << at;
      at += static_cast<std::uint64_t>(got);
    }
    // Reading at the very end gives 0, which tells a normal end from the -1 of a failed read.
    EXPECT_EQ(file.Read(piece.data(), 1), 0);
  }
  ImageFile file;
  ASSERT_TRUE(file.Open(image, "BDMV/STREAM/00001.m2ts"));
  EXPECT_FALSE(file.Seek(size + 1));
  EXPECT_FALSE(file.Open(image, "BDMV/STREAM"));
  EXPECT_FALSE(file.Open(image, "BDMV/STREAM/00009.m2ts"));
}

TEST_F(DiscImageTest, GivesWhat7zExtracts) {
  TempFolder out;
  ASSERT_TRUE(ExtractWith7z(ImagePath(), out.path()));
  // The file lists must agree first: the loop below walks only what 7z extracted and would not
  // notice a file that is missing there.
  ASSERT_EQ(FilesBelow(out.path()), FilesBelow(Folder()));
  for (const auto& [path, size] : FilesBelow(out.path())) {
    std::string contents;
    ASSERT_TRUE(image.ReadWholeFile(path, contents)) << path;
    EXPECT_TRUE(contents == ReadFile(out.path() / path)) << path;
  }
}

TEST_F(DiscImageTest, NamesFilesInsideTheImageAfterTheImage) {
  // Paths inside the image use forward slashes on every platform, while the shown path uses the
  // platform's separator.
  const std::string shown = image.DisplayPath("BDMV/STREAM/00001.m2ts");
  EXPECT_EQ(shown, ImagePath().string() + PathSeparator + "BDMV" + PathSeparator + "STREAM" + PathSeparator + "00001.m2ts");
  EXPECT_EQ(image.DisplayPath(""), ImagePath().string());
}

TEST_F(DiscImageTest, TellsImagesFromOtherFiles) {
  TempFolder other;
  WriteFile(other.path() / "empty.iso", "");
  WriteFile(other.path() / "text.iso", "not an image\n");
  // One MiB is 512 sectors of 2,048 bytes, so sector 256, where UDF keeps its anchor descriptor,
  // exists but holds only zeros. The image must be refused for its contents and not for its
  // length.
  WriteFile(other.path() / "zeros.iso", std::string(1 << 20, '\0'));
  fs::create_directory(other.path() / "folder.iso");
  struct Case {
    const char* name;
    DiscImage::OpenResult result;
  };
  for (const Case& c : {Case{"missing.iso", DiscImage::OpenResult::NotFound},
                        Case{"folder.iso", DiscImage::OpenResult::NotFound},
                        Case{"empty.iso", DiscImage::OpenResult::NotUdf},
                        Case{"text.iso", DiscImage::OpenResult::NotUdf},
                        Case{"zeros.iso", DiscImage::OpenResult::NotUdf}}) {
    DiscImage other_image;
    EXPECT_EQ(other_image.Open(other.path() / c.name), c.result) << c.name;
    // After a failed Open the object can still be asked, and answers that the folder is not there.
    EXPECT_FALSE(other_image.FolderExists("BDMV")) << c.name;
  }
}

// An image cut short anywhere opens or fails cleanly, and a file whose bytes
// are missing fails to read instead of giving fewer bytes.
TEST_F(DiscImageTest, CutImagesFailCleanly) {
  const std::uint64_t clipSize = 3 * Block + 777;
  const std::int64_t found = ClipOffsetInImage(ImagePath(), "00001");
  ASSERT_GE(found, 0);
  const auto clipAt = static_cast<std::size_t>(found);
  TempFolder cut;
  int readFailures = 0;
  // The second cut ends just before sector 256, where UDF keeps an anchor descriptor, and the
  // third just behind it. The last four lie at the clip's first byte or inside the clip, the very
  // last one losing a single byte.
  for (const std::size_t length : {std::size_t{0}, std::size_t{2048 * 256}, std::size_t{2048 * 257}, clipAt,
                                   clipAt + 2048, clipAt + clipSize / 2, clipAt + clipSize - 1}) {
    SCOPED_TRACE(testing::Message() << "cut at " << length);
    const fs::path path = cut.path() / ("cut-" + std::to_string(length) + ".iso");
    WriteCutImage(ImagePath(), path, length);
    DiscImage damaged;
    // Failing to open the image or the clip is an accepted result for a cut; the count at the end
    // keeps the test from passing when every cut ends here.
    if (damaged.Open(path.string()) != DiscImage::OpenResult::Ok) continue;
    ImageFile file;
    if (!file.Open(damaged, "BDMV/STREAM/00001.m2ts")) continue;
    std::vector<std::uint8_t> buffer(Block);
    std::int64_t total = 0, got = 0;
    while ((got = file.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()))) > 0) total += got;
    // The loop stops on 0 as well as on -1. Only -1 is right, because 0 would pass the shortened
    // clip off as a complete one.
    EXPECT_EQ(got, -1);
    EXPECT_LT(total, static_cast<std::int64_t>(clipSize));
    ++readFailures;
  }
  // The cuts inside the clip leave the directories whole: those reads must fail.
  EXPECT_GE(readFailures, 4);
}

}  // namespace
}  // namespace sv::test
