// Restore preparation and restore, end to end through the built engine.
#include <gtest/gtest.h>

#include "support/DiscFixture.h"
#include <csignal>

#include "support/EngineRun.h"

namespace sv::test {
namespace {

// Size in bytes of a head and of a middle chunk in the prepared copies. The figures in the tests
// below hang on it: four chunks make 83'804'160, the largest size here that is still copied whole.
constexpr std::uint64_t Chunk = 20'951'040;

fs::path Stream(const fs::path& folder) { return folder / "BDMV/STREAM"; }

// Prepares a disc with these clips into `target` and returns the run.
EngineResult Prepare(const fs::path& source, const fs::path& target) {
  // With -F no playlist has to be named, and -r makes the run cut large clips into chunks instead
  // of copying only their heads.
  return RunEngine({"-F", "-r", "-t", target.string(), source.string()});
}

// What the preparation must have made of one cut clip, and what the restore
// must give back: head and middle are the clip's own first two chunks, the
// end chunk starts at `endOffset`, the middle is repeated `middleCount` times.
struct Cut {
  // The base name without extension. It is also the name of the chunk folder and the pattern name
  // from which the expected bytes are generated.
  std::string clip;
  std::uint64_t size;
  std::int64_t middleCount;
  // Equals (middleCount + 1) * Chunk in the cases below, so that head, middles and end add up to
  // the clip's size: for 45 middles it is 46 * 20'951'040 = 963'747'840.
  std::uint64_t endOffset;
};

// The head stays in the stream folder under the clip's own name, while the middle and the end go
// into the chunk folder as _2 and _3. The end is whatever follows endOffset and may be longer than
// a chunk.
void ExpectPrepared(const fs::path& target, const Cut& cut) {
  const fs::path folder = Stream(target) / cut.clip;
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / (cut.clip + ".m2ts"), cut.clip, 0, Chunk));
  EXPECT_TRUE(HoldsClipBytes(folder / (cut.clip + "_2.m2ts"), cut.clip, Chunk, Chunk));
  EXPECT_TRUE(HoldsClipBytes(folder / (cut.clip + "_3.m2ts"), cut.clip, cut.endOffset, cut.size - cut.endOffset));
}

// The restored file has the source's size, but not all of its content: between the second chunk
// and endOffset it holds repeats of the middle chunk. So that stretch is compared with the clip's
// second chunk, not with the clip's bytes at the same place.
void ExpectRestored(const fs::path& target, const Cut& cut) {
  const fs::path file = Stream(target) / (cut.clip + ".m2ts");
  ASSERT_EQ(fs::file_size(file), cut.size) << file;
  const std::string path = file.string();
  // Head and middle at their own places, then the repeated middle, then the end.
  EXPECT_EQ(bdgen::FirstMismatch(path, 0, cut.clip, 0, 2 * Chunk), -1);
  // Starts at 1 because the check above already covered the first middle at its own place. With
  // three middles, copies 1 and 2 are looked for at 41'902'080 and 62'853'120.
  for (std::int64_t copy = 1; copy < cut.middleCount; ++copy)
    ASSERT_EQ(bdgen::FirstMismatch(path, Chunk * static_cast<std::uint64_t>(copy + 1), cut.clip, Chunk, Chunk), -1)
        << "middle copy " << copy;
  // The end follows the head and all the middles: with three middles, 4 * Chunk = 83'804'160.
  const std::uint64_t endAt = Chunk * static_cast<std::uint64_t>(cut.middleCount + 1);
  // Holds only if endAt equals the cut's endOffset, so it checks the expected numbers against each
  // other before the end's bytes are compared.
  EXPECT_EQ(endAt + (cut.size - cut.endOffset), cut.size);
  EXPECT_EQ(bdgen::FirstMismatch(path, endAt, cut.clip, cut.endOffset, cut.size - cut.endOffset), -1);
  // The head now lives in the chunk folder.
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / cut.clip / (cut.clip + ".m2ts"), cut.clip, 0, Chunk));
}

// The total percentages of the progress lines, in order.
std::vector<double> TotalProgress(const std::string& output) {
  std::vector<double> values;
  const std::string marker = "Total-Progress: ";
  // Each search starts one character past the last hit, so every marker is found once. std::stod
  // stops at the first character that can't belong to the number, here the percent sign.
  for (auto at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
    values.push_back(std::stod(output.substr(at + marker.size())));
  return values;
}

// Takes three clips through preparation, restore and a second restore. Two are above the cut
// threshold and one is below it, so the run has to treat cut and whole clips side by side.
TEST(WorkedExampleTest, PreparesAndRestoresByteForByte) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Prepared";
  bdgen::Disc disc;
  disc.clips = {{"00001", 1'000'000'000}, {"00002", 50'000'000}, {"00003", 104'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}, {"00003", {}}}, {}}};
  MakeDisc(source, disc);

  auto result = RunEngine({"-r", "-p", "00000", "-t", target.string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The first line is the sum of the cut clips alone: 1'000'000'000 + 104'000'000. The clip of
  // 50'000'000 bytes is copied whole, so it is neither counted nor listed.
  EXPECT_EQ(ReadFile(Stream(target) / "restore.disc"), "1104000000\r\n00001 45 1000000000\r\n00003 3 104000000\r\n");
  const Cut first{"00001", 1'000'000'000, 45, 963'747'840};
  const Cut third{"00003", 104'000'000, 3, 83'804'160};
  ExpectPrepared(target, first);
  ExpectPrepared(target, third);
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, 50'000'000));
  // The end's length is the size less endOffset: 1'000'000'000 - 963'747'840 = 36'252'160, and for
  // the other clip 104'000'000 - 83'804'160 = 20'195'840.
  EXPECT_EQ(fs::file_size(Stream(target) / "00001/00001_3.m2ts"), 36'252'160u);
  EXPECT_EQ(fs::file_size(Stream(target) / "00003/00003_3.m2ts"), 20'195'840u);

  result = RunEngine({"-R", target.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(result.output.starts_with("Sarvo Start - Restore disc\r\nTotal-Progress: ")) << result.output;
  EXPECT_TRUE(result.output.ends_with("Total-Progress: 100% <> File-Progress: 100%\r\n" + Report(0)));
  const auto progress = TotalProgress(result.output);
  // Equal neighbours pass; only a percentage that falls back fails.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100.0);
  ExpectRestored(target, first);
  ExpectRestored(target, third);
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, 50'000'000));
  // The description must outlive the restore, since the second run below reads it again.
  EXPECT_TRUE(fs::exists(Stream(target) / "restore.disc"));

  // Again: the same bytes, and nothing moves.
  const auto before = FilesBelow(target);
  // By now the heads are in the chunk folders and the stream files are full size, so this run must
  // take each head from its chunk folder. FilesBelow compares names and sizes only, hence the byte
  // checks that follow.
  result = RunEngine({"-R", target.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(FilesBelow(target), before);
  ExpectRestored(target, first);
  ExpectRestored(target, third);
}

// One clip size with the cut expected for it. A count of 0 means here that no cut is made, unlike
// a 0 in a restore.disc line, which joins head and end with no middle between them.
struct BoundaryCase {
  std::uint64_t size;
  std::int64_t middleCount;  // 0: copied whole
  std::uint64_t endOffset;
};

class BoundaryTest : public testing::TestWithParam<BoundaryCase> {};

TEST_P(BoundaryTest, CutsAtTheThresholdAndRestoresTheSize) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Prepared";
  const auto& c = GetParam();
  bdgen::Disc disc;
  disc.clips = {{"00007", c.size}};
  disc.playlists = {{"00000", {{"00007", {}}}, {}}};  // a restore needs the PLAYLIST folder too
  MakeDisc(source, disc);
  ASSERT_EQ(Prepare(source, target).exitCode, 0);

  if (c.middleCount == 0) {
    // With no clip cut, the description is still written and holds just a total of zero;
    // TotalOfZeroChangesNothing covers how a restore takes such a file.
    EXPECT_EQ(ReadFile(Stream(target) / "restore.disc"), "0\r\n");
    EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00007.m2ts", "00007", 0, c.size));
    EXPECT_FALSE(fs::exists(Stream(target) / "00007"));
    return;
  }
  const std::string size = std::to_string(c.size);
  // With a single cut clip the total on the first line and the size on the clip's line are the
  // same number.
  EXPECT_EQ(ReadFile(Stream(target) / "restore.disc"),
            size + "\r\n00007 " + std::to_string(c.middleCount) + " " + size + "\r\n");
  const Cut cut{"00007", c.size, c.middleCount, c.endOffset};
  ExpectPrepared(target, cut);
  ASSERT_EQ(RunEngine({"-R", target.string()}).exitCode, 0);
  ExpectRestored(target, cut);
}

// Four chunks exactly, 83'804'160 bytes, stay whole, and one byte more is cut. 100'000'000 still
// gets two middles and a long end of 37'146'880, while five chunks exactly, 104'755'200, get three
// middles and an end of one chunk.
INSTANTIATE_TEST_SUITE_P(Sizes, BoundaryTest,
                         testing::Values(BoundaryCase{83'804'160, 0, 0}, BoundaryCase{83'804'161, 2, 62'853'120},
                                         BoundaryCase{100'000'000, 2, 62'853'120},
                                         BoundaryCase{104'755'200, 3, 83'804'160}));

// A prepared folder made by hand: small chunk files and a restore.disc as given.
class HandPreparedTest : public testing::Test {
 protected:
  // Writes the state a preparation leaves, but with chunks of 1000, 700 and 300 bytes, so the
  // restore has to go by the files' real sizes. No restore.disc is written here: a test that needs
  // one calls Describe first.
  void SetUp() override {
    for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM/00005"})
      fs::create_directories(root / folder);
    std::string error;
    ASSERT_TRUE(bdgen::WriteClipFile((stream / "00005.m2ts").string(), "head", 1000, &error)) << error;
    ASSERT_TRUE(bdgen::WriteClipFile((stream / "00005/00005_2.m2ts").string(), "middle", 700, &error)) << error;
    ASSERT_TRUE(bdgen::WriteClipFile((stream / "00005/00005_3.m2ts").string(), "end", 300, &error)) << error;
  }
  void Describe(const std::string& text) { WriteFile(stream / "restore.disc", text); }

  // Compares the stream file with head, middles and end in turn and names the first part that
  // differs. The size comes first: three middles give 1000 + 3 * 700 + 300 = 3400.
  testing::AssertionResult Rebuilt(std::int64_t middleCount) {
    const std::string file = (stream / "00005.m2ts").string();
    const auto expected = 1000 + 700 * static_cast<std::uint64_t>(middleCount) + 300;
    if (fs::file_size(file) != expected) return testing::AssertionFailure() << "size " << fs::file_size(file);
    if (bdgen::FirstMismatch(file, 0, "head", 0, 1000) != -1) return testing::AssertionFailure() << "head";
    for (std::int64_t i = 0; i < middleCount; ++i)
      if (bdgen::FirstMismatch(file, 1000 + 700 * static_cast<std::uint64_t>(i), "middle", 0, 700) != -1)
        return testing::AssertionFailure() << "middle " << i;
    if (bdgen::FirstMismatch(file, expected - 300, "end", 0, 300) != -1) return testing::AssertionFailure() << "end";
    return testing::AssertionSuccess();
  }

  // Must stay declared before root and stream: members are initialised in the order of
  // declaration, and each of these paths is built from the one before.
  TempFolder dir;
  fs::path root = dir.path() / "Prepared";
  fs::path stream = root / "BDMV/STREAM";
};

// The only test on this fixture that never calls Describe. The output goes from the start line
// straight to the report, with no progress line between.
TEST_F(HandPreparedTest, MissingRestoreFileEndsWithCodeFourAndChangesNothing) {
  const auto before = FilesBelow(root);
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.output, "Sarvo Start - Restore disc\r\n" + Report(4));
  EXPECT_EQ(FilesBelow(root), before);
}

TEST_F(HandPreparedTest, TotalOfZeroChangesNothing) {
  Describe("0\r\n");
  const auto before = FilesBelow(root);
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(FilesBelow(root), before);
}

// One way of writing restore.disc that the engine must accept, and the number of middles it must
// read from it.
struct LineCase {
  const char* name;
  std::string description;
  std::int64_t middleCount;  // the rebuilt file's middle copies
};

class RestoreLineFormTest : public HandPreparedTest, public testing::WithParamInterface<LineCase> {};

TEST_P(RestoreLineFormTest, RebuildsFromTheChunks) {
  Describe(GetParam().description);
  const auto result = RunEngine({"-R", root.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(Rebuilt(GetParam().middleCount));
  EXPECT_TRUE(fs::exists(stream / "00005/00005.m2ts"));
}

// The sizes follow from the fixture's chunks: 3400 for three middles, 2700 for two and 1300 for
// none. A negative count acts like zero, and LineFeedsOnly also leaves its last line without an
// ending.
INSTANTIATE_TEST_SUITE_P(
    Forms, RestoreLineFormTest,
    testing::Values(LineCase{"Plain", "3400\r\n00005 3 3400\r\n", 3}, LineCase{"MiddleCountZero", "1300\r\n00005 0 1300\r\n", 0},
                    LineCase{"TrailingSpace", "3400\r\n00005 3 3400 \r\n", 3},
                    LineCase{"LineFeedsOnly", "3400\n00005 3 3400", 3},
                    LineCase{"BlankLineSkipped", "3400\r\n\r\n00005 3 3400\r\n\r\n", 3},
                    LineCase{"NegativeCountWritesNoMiddle", "1300\r\n00005 -4 1300\r\n", 0},
                    LineCase{"TotalNotANumber", "many\r\n00005 2 2700\r\n", 2},
                    // A size that is no number is not compared: the chunks give what they give.
                    LineCase{"SizeNotANumber", "3400\r\n00005 3 many\r\n", 3},
                    LineCase{"SizeBeyond64Bits", "3400\r\n00005 3 99999999999999999999\r\n", 3},
                    LineCase{"NegativeCountAndSizeNotANumber", "1300\r\n00005 -4 x\r\n", 0}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

// The line is split at every single space, so two in a row leave an empty field where the count
// belongs.
TEST_F(HandPreparedTest, TwoSpacesMakeAnInvalidIntegerAfterTheHead) {
  Describe("2400\r\n00005  2 2400\r\n");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "\"\" is an invalid integer"));
  EXPECT_EQ(fs::file_size(stream / "00005.m2ts"), 1000u);  // the head was written
}

TEST_F(HandPreparedTest, IncompleteLineFails) {
  Describe("2400\r\n00005 2\r\n");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Incomplete line 2 of \"" + EngineSees(root.string(), "BDMV/STREAM/restore.disc") + "\""));
  EXPECT_TRUE(HoldsClipBytes(stream / "00005.m2ts", "head", 0, 1000));
}

TEST_F(HandPreparedTest, EmptyRestoreFileIsAnIndexError) {
  Describe("");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "List index (0) out of bounds"));
}

// The head has to move into the chunk folder before anything is rebuilt. Without that folder the
// move fails, the message names the head's new place, and the stream file must still be whole.
TEST_F(HandPreparedTest, DeletedChunkFolderNamesTheHeadAndLeavesTheStreamFile) {
  Describe("2400\r\n00005 2 2400\r\n");
  fs::remove_all(stream / "00005");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  const std::string head = EngineSees(root.string(), "BDMV/STREAM/00005/00005.m2ts");
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to open file \"" + head + "\""));
  EXPECT_TRUE(HoldsClipBytes(stream / "00005.m2ts", "head", 0, 1000));
}

TEST_F(HandPreparedTest, TooSmallTotalStillEndsOnlyWhenTheRestoreIsDone) {
  // The true size is 1000 + 300 * 700 + 300 = 211'300, so the stated total of 1 is passed almost
  // at once. Reaching the total must not be what ends the run.
  Describe("1\r\n00005 300 211300\r\n");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(Rebuilt(300));
}

// A clip name for a restore.disc line that is not a plain file name in the stream folder.
struct HostileCase {
  const char* name;
  std::string base;
};

class HostileRestoreTest : public HandPreparedTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileRestoreTest, NothingOutsideTheStreamFolderIsTouched) {
  // What such names would reach: a clip beside STREAM with its chunk folder.
  fs::create_directories(root / "BDMV/evil");
  WriteFile(root / "BDMV/evil.m2ts", "keep");
  WriteFile(root / "BDMV/evil/evil.m2ts", "head");
  // The bad name comes first and a valid line follows it. The unchanged listing below shows that
  // the valid clip isn't restored either. An empty base leaves a line that begins with a space,
  // and so an empty first field.
  Describe("2400\r\n" + GetParam().base + " 2 2400\r\n00005 2 2400\r\n");
  const auto before = FilesBelow(dir.path());
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output,
                              "Invalid clip name in line 2 of \"" + EngineSees(root.string(), "BDMV/STREAM/restore.disc") + "\""));
  EXPECT_EQ(FilesBelow(dir.path()), before);
  // Needed besides the listing, which compares sizes only: "keep" and "head" are both four bytes
  // long, so one written over the other would not show there.
  EXPECT_EQ(ReadFile(root / "BDMV/evil.m2ts"), "keep");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileRestoreTest,
                         testing::Values(HostileCase{"Parent", "../evil"}, HostileCase{"Dots", ".."},
                                         HostileCase{"Absolute", "/tmp/evil"}, HostileCase{"Backslash", "..\\evil"},
                                         HostileCase{"Drive", "C:evil"}, HostileCase{"Empty", ""}),
                         [](const testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

// Puts a link to a folder outside the prepared one where the chunk folder should be. Following it
// would move the head out of the stream folder, so the run must fail with the head still in place.
TEST_F(HandPreparedTest, LinkedChunkFolderIsRefused) {
  fs::create_directories(dir.path() / "elsewhere");
  fs::rename(stream / "00005", dir.path() / "elsewhere/00005");
  fs::create_directory_symlink(dir.path() / "elsewhere/00005", stream / "00005");
  fs::remove(dir.path() / "elsewhere/00005/00005.m2ts");
  Describe("2400\r\n00005 2 2400\r\n");
  const auto result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/00005/00005.m2ts"));  // the head was not moved out
  EXPECT_TRUE(HoldsClipBytes(stream / "00005.m2ts", "head", 0, 1000));
}

// A prepared folder whose restore writes about 3 GB: long enough to be stopped.
std::uint64_t MakeLongRestore(const fs::path& root) {
  const fs::path stream = root / "BDMV/STREAM";
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM/00001"}) fs::create_directories(root / folder);
  constexpr std::uint64_t middle = 2'095'104;
  constexpr int count = 1500;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so can't be used in a
  // function that returns one.
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001.m2ts").string(), "a", 4096));
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_2.m2ts").string(), "b", middle));
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_3.m2ts").string(), "c", 4096));
  // Head and end of 4096 bytes each and 1500 middles: 8192 + 3'142'656'000 = 3'142'664'192. The
  // files on disk take only about 2 MB until the restore runs.
  const std::uint64_t size = 8192 + middle * count;
  WriteFile(stream / "restore.disc", std::to_string(size) + "\r\n00001 " + std::to_string(count) + " " +
                                         std::to_string(size) + "\r\n");
  return size;
}

TEST(UserStopTest, TypedEStopsARestoreAndARerunCompletesIt) {
  TempFolder dir;
  const fs::path root = dir.path() / "Prepared", stream = root / "BDMV/STREAM";
  const std::uint64_t size = MakeLongRestore(root);

  // The line is typed only once a progress line has appeared, so the stop meets a restore that is
  // already writing. "\r" is what ENTER sends.
  auto result = RunEngine({"-R", root.string()}, {.terminal = true, .typeAfter = "Total-Progress", .typed = "e\r"});
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(result.exitCode, 255);  // -1
  EXPECT_TRUE(result.terminalRestored);
  EXPECT_NE(result.output.find("\r\n\r\ne\r\n"), std::string::npos) << "no echo of the typed line";
  EXPECT_TRUE(result.output.ends_with("\n\rExit Code: -1\n\rSarvo done!\r\n")) << result.output;
  EXPECT_LT(fs::file_size(stream / "00001.m2ts"), size);

  // The stopped run has already moved the head and left a short stream file. This run must start
  // over from the chunk folder and not take the short file for a head.
  result = RunEngine({"-R", root.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(fs::file_size(stream / "00001.m2ts"), size);
  EXPECT_EQ(bdgen::FirstMismatch((stream / "00001.m2ts").string(), size - 4096, "c", 0, 4096), -1);
}

TEST(UserStopTest, TerminalIsRestoredWhenASignalEndsTheRun) {
  TempFolder dir;
  MakeLongRestore(dir.path() / "Prepared");
  // All three runs use the same folder, so the second and third also start from what an
  // interrupted restore left behind.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const auto result = RunEngine({"-R", (dir.path() / "Prepared").string()},
                                  {.terminal = true, .typeAfter = "Total-Progress", .signalAfter = signal});
    // The run must still end by the signal itself, not by an exit code of its own, after the
    // terminal's settings have been put back.
    EXPECT_EQ(result.signal, signal);
    EXPECT_TRUE(result.terminalRestored) << "signal " << signal;
  }
}

TEST(UserStopTest, OtherTypedLinesDoNotStop) {
  TempFolder dir;
  const fs::path root = dir.path() / "Prepared", stream = root / "BDMV/STREAM";
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM/00001"}) fs::create_directories(root / folder);
  ASSERT_TRUE(bdgen::WriteClipFile((stream / "00001.m2ts").string(), "a", 4096));
  ASSERT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_2.m2ts").string(), "b", 2'095'104));
  ASSERT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_3.m2ts").string(), "c", 4096));
  // 200 middles give 419'028'992 bytes: enough for the typed lines to arrive during the restore,
  // yet far less than MakeLongRestore's, as this run has to go to its end.
  const std::uint64_t size = 8192 + 2'095'104ull * 200;
  WriteFile(stream / "restore.disc", std::to_string(size) + "\r\n00001 200 " + std::to_string(size) + "\r\n");
  // "xe" and "E" are not the stop command; each ENTER clears the typed line.
  const auto result =
      RunEngine({"-R", root.string()}, {.terminal = true, .typeAfter = "Total-Progress", .typed = "xe\rE\r"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(stream / "00001.m2ts"), size);
}

}  // namespace
}  // namespace sv::test
