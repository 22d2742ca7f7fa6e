// The run's rules as a front-end asks for them: the structure check, the
// default target, the clips of a choice and their bytes, restore.disc's
// list, on disc folders and the image of one.
#include "rules/DiscRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "support/DiscFixture.h"
#include "support/ImageFixture.h"

namespace sv::test {
namespace {

const std::string Sep(1, PathSeparator);

struct StructureCase {
  const char* name;
  std::vector<const char*> folders;  // made below the source
  std::vector<const char*> files;    // made below the source (folders on the way too)
  bool restore;
  std::int32_t code;
  std::string reason;  // "<source>" stands for the source's path
};

class StructureCheckTest : public testing::TestWithParam<StructureCase> {};

TEST_P(StructureCheckTest, CodeAndReason) {
  const StructureCase& c = GetParam();
  TempDir dir;
  const std::string source = dir / "Disc";
  for (const char* folder : c.folders) fs::create_directories(fs::path(source) / folder);
  for (const char* file : c.files) WriteFile(fs::path(source) / file, "x");
  SourceTree tree;
  const StructureCheck check = CheckDiscStructure(tree, source, c.restore);
  std::string reason = c.reason;
  if (const auto at = reason.find("<source>"); at != std::string::npos) reason.replace(at, 8, source);
  for (char& ch : reason)
    if (ch == '/' && c.code == 2) ch = PathSeparator;
  EXPECT_EQ(check.code, c.code);
  EXPECT_EQ(check.reason, reason);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StructureCheckTest,
    testing::Values(
        StructureCase{"Missing", {}, {}, false, 1, "\"<source>\" does not exist"},
        StructureCase{"NoBdmv", {"."}, {}, false, 2, "BDMV is missing"},
        StructureCase{"BdmvIsAFile", {}, {"BDMV"}, false, 2, "BDMV is not a folder"},
        StructureCase{"NoClipinf", {"BDMV/PLAYLIST", "BDMV/STREAM"}, {}, false, 2, "BDMV/CLIPINF is missing"},
        StructureCase{"ClipinfIsAFile", {"BDMV/PLAYLIST", "BDMV/STREAM"}, {"BDMV/CLIPINF"}, false, 2,
                      "BDMV/CLIPINF is not a folder"},
        StructureCase{"NoPlaylist", {"BDMV/CLIPINF", "BDMV/STREAM"}, {}, false, 2, "BDMV/PLAYLIST is missing"},
        StructureCase{"NoStream", {"BDMV/CLIPINF", "BDMV/PLAYLIST"}, {}, false, 2, "BDMV/STREAM is missing"},
        StructureCase{"StreamIsAFile", {"BDMV/CLIPINF", "BDMV/PLAYLIST"}, {"BDMV/STREAM"}, true, 2,
                      "BDMV/STREAM is not a folder"},
        // The navigation files are not required.
        StructureCase{"NoIndexNorMovieObject", {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"}, {}, false, 0, ""},
        StructureCase{"RestoreOfAFolder", {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"}, {}, true, 0, ""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(StructureCheckFileTest, AFileThatIsNoImage) {
  TempDir dir;
  WriteFile(dir / "notes.iso", std::string(100'000, 'n'));
  SourceTree tree;
  const StructureCheck check = CheckDiscStructure(tree, dir / "notes.iso", false);
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.reason, "\"" + (dir / "notes.iso") + "\" is a file that holds no disc image");
}

// A disc with clips of distinct sizes, two of them equally large, and
// playlists that share and repeat clips.
bdgen::Disc RulesDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 5'000}, {"00002", 90'000'000}, {"00003", 300}, {"00004", 90'000'000}, {"00005", 0}};
  disc.playlists = {{"00000", {{"00003", {}}, {"00001", {}}, {"00003", {}}}, {}},
                    {"00001", {{"00002", {}}, {"00001", {}}}, {}}};
  return disc;
}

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
    dir_ = new TempDir;
    MakeDisc(dir_->path() / "Disc", RulesDisc());
    imageMade_ = MakeImage(dir_->path() / "Disc", dir_->path() / "Disc.iso");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void Check(const std::string& source) {
    const ChoiceCase& c = GetParam();
    SourceTree tree;
    ASSERT_EQ(CheckDiscStructure(tree, source, false).code, 0);
    const ClipSelection selection = ChooseClips(tree, source, c.choice);
    std::string error = c.error;
    const std::string playlists = source + Sep + "BDMV" + Sep + "PLAYLIST";
    if (const auto at = error.find("<playlists>"); at != std::string::npos) error.replace(at, 11, playlists);
    EXPECT_EQ(selection.clips, c.clips);
    EXPECT_EQ(selection.error, error);
  }
  static TempDir* dir_;
  static bool imageMade_;
};
TempDir* ChooseClipsTest::dir_ = nullptr;
bool ChooseClipsTest::imageMade_ = false;

TEST_P(ChooseClipsTest, Folder) { Check(*dir_ / "Disc"); }

TEST_P(ChooseClipsTest, Image) {
  ASSERT_TRUE(imageMade_);
  Check(*dir_ / "Disc.iso");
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
  TempDir dir;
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
  TempDir dir;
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
  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory(dir / "Disc/BDMV/STREAM", entries));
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

TEST(DefaultTargetTest, InsideAFolderBesideAnImage) {
  struct Case {
    std::string source;
    bool image;
    std::string target;
  };
  const Case cases[] = {
      {"/discs/Movie", false, "/discs/Movie" + Sep + "Sarvo - Movie"},
      {"/discs/Movie.v2", false, "/discs/Movie.v2" + Sep + "Sarvo - Movie"},
      {"/discs/My Disc.iso", true, "/discs" + Sep + "Sarvo - My Disc"},
      {"/discs/a.b.iso", true, "/discs" + Sep + "Sarvo - a.b"},
      {"Disc.iso", true, "Sarvo - Disc"},
      {"D:Disc.iso", true, "D:Sarvo - Disc"},
      {"Movie", false, "Movie" + Sep + "Sarvo - Movie"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultTargetFolder(c.source, c.image), c.target) << c.source;
}

TEST(BytesWrittenTest, HeadsAndPreparedChunks) {
  struct Case {
    std::uint64_t size, head, prepared;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {RestoreChunkSize, RestoreChunkSize, RestoreChunkSize},
      {RestoreChunkSize + 1, RestoreChunkSize, RestoreChunkSize + 1},
      {CutThreshold, RestoreChunkSize, CutThreshold},  // whole up to the threshold
      // Above it: head, middle, and the end chunk from EndChunkOffset.
      {CutThreshold + 1, RestoreChunkSize, 2 * RestoreChunkSize + RestoreChunkSize + 1},  // a short rest joins the last chunk
      {5 * RestoreChunkSize - RestoreBlock, RestoreChunkSize, 2 * RestoreChunkSize + RestoreChunkSize - RestoreBlock},
      {5 * RestoreChunkSize - RestoreBlock + 1, RestoreChunkSize, 2 * RestoreChunkSize + RestoreChunkSize - RestoreBlock + 1},
      {5 * RestoreChunkSize, RestoreChunkSize, 3 * RestoreChunkSize},
      {25'000'000'000, RestoreChunkSize, 2 * RestoreChunkSize + 25'000'000'000 - EndChunkOffset(25'000'000'000)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipBytesWritten(c.size, false), c.head) << c.size;
    EXPECT_EQ(ClipBytesWritten(c.size, true), c.prepared) << c.size;
    EXPECT_EQ(PreparedBytes(c.size), c.prepared) << c.size;
  }
  // The end chunk is never shorter than RestoreChunkSize - RestoreBlock.
  EXPECT_EQ(EndChunkOffset(5 * RestoreChunkSize), 4 * RestoreChunkSize);
  EXPECT_EQ(EndChunkOffset(5 * RestoreChunkSize - RestoreBlock), 4 * RestoreChunkSize);
  EXPECT_EQ(EndChunkOffset(5 * RestoreChunkSize - RestoreBlock - 1), 3 * RestoreChunkSize);
  EXPECT_EQ(EndChunkOffset(4 * RestoreChunkSize + 1), 3 * RestoreChunkSize);
}

TEST(BytesWrittenTest, TotalOfAListReadsTheSizes) {
  TempDir dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const std::vector<std::string> clips = {"00001.m2ts", "00002.m2ts", "00009.m2ts"};  // 00009: no such clip
  EXPECT_EQ(ClipSize(tree, dir / "Disc", "00002.m2ts"), 90'000'000u);
  EXPECT_EQ(ClipSize(tree, dir / "Disc", "00009.m2ts"), 0u);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, false), 5'000 + HeadSize);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, true), 5'000 + PreparedBytes(90'000'000));
}

struct RestoreListCase {
  const char* name;
  std::string contents;
  bool hasLines;
  std::int64_t total;
  std::vector<std::string> bases;
  std::string problem;  // "<file>" stands for the description
};

class RestoreListTest : public testing::TestWithParam<RestoreListCase> {};

TEST(RestoreListLimitTest, LongLinesAreRefusedWhereverTheyStand) {
  const std::string longLine(MaxRestoreLine + 1, '5');
  const std::string fits(MaxRestoreLine, '5');
  struct Case {
    std::string contents, refusal;
  };
  const Case cases[] = {
      {longLine + "\r\n00001 1 3\r\n", "Line 1 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\n00001 1 3\r\n" + longLine, "Line 3 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\nbad\n\n" + longLine + "\r\n", "Line 4 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\n" + fits + "\r\n", ""},  // a line at the limit is read (and is incomplete)
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRestoreList(c.contents, "/p/restore.disc").refusal, c.refusal);
  EXPECT_EQ(ReadRestoreList("9\r\n" + fits + "\r\n", "/p/restore.disc").problem,
            "Incomplete line 2 of \"/p/restore.disc\"");
}

// A file of many empty lines is read in one pass, without a string per line.
TEST(RestoreListLimitTest, ManyLinesAreReadInOnePass) {
  const std::string contents = "9\r\n" + std::string(50'000'000, '\n') + "00001 1 3\r\n";
  const RestoreList list = ReadRestoreList(contents, "/p/restore.disc");
  ASSERT_EQ(list.clips.size(), 1u);
  EXPECT_EQ(list.clips[0].line, 50'000'002u);
}

TEST(RebuiltSizeTest, SumsOrOverflows) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(RebuiltSize(RestoreChunkSize, RestoreChunkSize, 2, 5), 3 * RestoreChunkSize + 5);
  EXPECT_EQ(RebuiltSize(10, 0, 2'147'483'647, 5), 15u);  // an empty middle chunk adds nothing
  EXPECT_EQ(RebuiltSize(1, RestoreChunkSize, 2'147'483'647, 1), 2 + RestoreChunkSize * 2'147'483'647ull);
  EXPECT_EQ(RebuiltSize(0, max, 2, 0), std::nullopt);
  EXPECT_EQ(RebuiltSize(max, 1, 1, 0), std::nullopt);
  EXPECT_EQ(RebuiltSize(max - 1, 0, 0, 2), std::nullopt);
  EXPECT_EQ(RebuiltSize(max - 1, 0, 0, 1), max);
}

// The one bound that both the preparation and the restore ask.
TEST(RestoredSizeRefusalTest, AboveTheDiscBoundOrTheFileSystem) {
  constexpr std::uint64_t fat = (std::uint64_t{4} << 30) - 1;
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  const std::string disc = "larger than any disc holds";
  const std::string fileSystem = "larger than the file system of \"/t\" allows";
  struct Case {
    std::optional<std::uint64_t> size;
    std::uint64_t limit;
    std::string refusal;
  };
  for (const Case& c : {Case{MaxRestoredClip, none, ""}, Case{MaxRestoredClip + 1, none, disc},
                        Case{std::nullopt, none, disc}, Case{MaxRestoredClip + 1, fat, disc},
                        Case{fat, fat, ""}, Case{fat + 1, fat, fileSystem}, Case{0, 0, ""}})
    EXPECT_EQ(RestoredSizeRefusal(c.size, c.limit, "/t"), c.refusal) << (c.size ? *c.size : 0) << " in " << c.limit;
}

TEST_P(RestoreListTest, TotalClipsAndProblem) {
  const RestoreListCase& c = GetParam();
  const RestoreList list = ReadRestoreList(c.contents, "/p/restore.disc");
  std::string problem = c.problem;
  if (const auto at = problem.find("<file>"); at != std::string::npos) problem.replace(at, 6, "\"/p/restore.disc\"");
  EXPECT_EQ(list.hasLines, c.hasLines);
  EXPECT_EQ(list.total, c.total);
  std::vector<std::string> bases;
  for (const auto& entry : list.clips) bases.push_back(entry.base);
  EXPECT_EQ(bases, c.bases);
  EXPECT_EQ(list.problem, problem);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreListTest,
    testing::Values(
        RestoreListCase{"Empty", "", false, 0, {}, "List index (0) out of bounds"},
        RestoreListCase{"TotalOnly", "1234\r\n", true, 1234, {}, ""},
        RestoreListCase{"TwoClips", "500\r\n00001 2 300\r\n\r\n00002 0 200\r\n", true, 500, {"00001", "00002"}, ""},
        RestoreListCase{"LineEndsOfAnyKind", "7\n00001 1 3\r00002 1 4", true, 7, {"00001", "00002"}, ""},
        RestoreListCase{"TotalNoNumber", "many\r\n00001 1 3\r\n", true, 0, {"00001"}, ""},
        RestoreListCase{"IncompleteLine", "9\r\n00001 1 3\r\n00002 1\r\n00003 1 3\r\n", true, 9, {"00001"},
                        "Incomplete line 3 of <file>"},
        RestoreListCase{"UnsafeName", "9\r\n../x 1 3\r\n", true, 9, {}, "Invalid clip name in line 2 of <file>"},
        RestoreListCase{"LinesKeepTheirNumbers", "9\r\n\r\n00007 1 3\r\n", true, 9, {"00007"}, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// A target that is the source, by its name or another, or whose BDMV folder
// is the source's (a link), would be written into the source.
TEST(TargetSourceProblemTest, TheSourceByAnyNameAndItsFolders) {
  TempDir dir;
  const fs::path source = dir / "Disc";
  fs::create_directories(source / "BDMV" / "STREAM");
  fs::create_directories(dir / "Share");
  fs::create_directories(dir / "Linked");
  std::error_code noLinks;  // a system without them leaves that case out
  fs::create_directory_symlink(source / "BDMV", fs::path(dir / "Linked") / "BDMV", noLinks);
  const std::string s = source.string();
  EXPECT_EQ(TargetSourceProblem(s, s),
            "The target folder \"" + s + "\" is the source folder \"" + s + "\"; nothing is written");
  const std::string spelled = (source / ".").string();
  EXPECT_EQ(TargetSourceProblem(s, spelled),
            "The target folder \"" + spelled + "\" is the source folder \"" + s + "\"; nothing is written");
  const std::string linked = dir / "Linked";
  if (!noLinks)
    EXPECT_EQ(TargetSourceProblem(s, linked), "The target folder \"" + FolderBelow(linked, "BDMV") +
                                                  "\" is the source folder \"" + FolderBelow(s, "BDMV") +
                                                  "\"; nothing is written");
  EXPECT_EQ(TargetSourceProblem(s, dir / "Share"), "");
  EXPECT_EQ(TargetSourceProblem(s, dir / "Missing"), "");
}

}  // namespace
}  // namespace sv::test
