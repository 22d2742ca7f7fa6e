// Restores of prepared folders whose restore.disc asks for too much, whose
// clips are named in capitals, or that were prepared again after a restore.
#include <gtest/gtest.h>

#include "EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

// A restored clip of Big bytes: its size, its real first two chunks and its
// real end (the middle chunk stands repeated between them).
testing::AssertionResult RestoredFrom(const fs::path& file, const std::string& clip) {
  std::error_code error;
  if (fs::file_size(file, error) != Big || error) return testing::AssertionFailure() << file << ": wrong size";
  if (const auto at = bdgen::FirstMismatch(file.string(), 0, clip, 0, 2 * Chunk); at >= 0)
    return testing::AssertionFailure() << file << " differs at " << at;
  if (const auto at = bdgen::FirstMismatch(file.string(), EndOffset, clip, EndOffset, Big - EndOffset); at >= 0)
    return testing::AssertionFailure() << file << " differs at " << at;
  return testing::AssertionSuccess();
}

struct BoundsCase {
  const char* name;
  std::string restoreFile;  // restore.disc's new contents
  std::string failure;      // "<f>" stands for restore.disc's path
};

class RestoreBoundsTest : public testing::TestWithParam<BoundsCase> {};

// The run ends with 99 naming the line before anything moves: the prepared
// folder stays as it was, byte for byte.
TEST_P(RestoreBoundsTest, EndsBeforeAnythingMoves) {
  const BoundsCase& c = GetParam();
  TempDir dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {}).exitCode, 0);
  const fs::path restoreFile = Stream(prepared) / "restore.disc";
  WriteFile(restoreFile, c.restoreFile);
  AgeTree(prepared);
  const Snapshot before = TakeSnapshot(prepared);

  const auto result = RunFaulted({"-R", prepared.string()}, {});
  EXPECT_EQ(result.exitCode, 99) << result.output;
  std::string failure = c.failure;
  failure.replace(failure.find("<f>"), 3, restoreFile.string());
  EXPECT_TRUE(IsFailureReport(result.output, failure));
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(prepared)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RestoreBoundsTest,
    testing::Values(
        // 2,147,483,647 middle chunks of 20,951,040 bytes: about 45 PB.
        BoundsCase{"CountBeyondAnyDisc", "100000000\r\n00001 2147483647 100000000\r\n",
                   "Line 2 of \"<f>\" asks for a clip larger than any disc holds"},
        // 6,560 middle chunks make 137.5 GB, just above 128 GiB.
        BoundsCase{"CountJustBeyond128GiB", "100000000\r\n00001 6560 100000000\r\n",
                   "Line 2 of \"<f>\" asks for a clip larger than any disc holds"},
        BoundsCase{"LaterLineTooLong", "100000000\r\n00001 2 100000000\r\n" + std::string(65'537, '7') + "\r\n",
                   "Line 3 of \"<f>\" is longer than 65536 bytes"},
        BoundsCase{"TooLongAfterABadLine",
                   "100000000\r\n00001 2 100000000\r\nincomplete\r\n" + std::string(70'000, ' ') + "\r\n",
                   "Line 4 of \"<f>\" is longer than 65536 bytes"},
        BoundsCase{"TotalLineTooLong", std::string(65'537, '1') + "\r\n00001 2 100000000\r\n",
                   "Line 1 of \"<f>\" is longer than 65536 bytes"}),
    [](const testing::TestParamInfo<BoundsCase>& param) { return std::string(param.param.name); });

// A count of 6,557 middle chunks stays just below 128 GiB: the restore
// starts (it is stopped at its first byte, as the whole file would fill
// the disk).
TEST(RestoreBoundsEdgeTest, CountJustBelowTheBoundStarts) {
  TempDir dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {}).exitCode, 0);
  WriteFile(Stream(prepared) / "restore.disc", "100000000\r\n00001 6557 100000000\r\n");
  // The first bytes are enough: a restore that starts moves the head first.
  FaultOptions options;
  options.fault = "pause-written:1";
  options.onPause = [] { return AtPause::Kill; };
  const auto result = RunFaulted({"-R", prepared.string()}, options);
  EXPECT_TRUE(result.paused) << result.output;
  EXPECT_TRUE(fs::exists(Stream(prepared) / "00001/00001.m2ts"));  // the head has moved
}

// Clips named in capitals, as some discs have them: whatever -r writes, -R
// restores.
TEST(RestoreCaseTest, CapitalClipNamesArePreparedAndRestored) {
  TempDir dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  fs::rename(Stream(source) / "00001.m2ts", Stream(source) / "00001.M2TS");
  for (const auto& options : std::vector<std::vector<std::string>>{{"-F", "-r"}, {"-r", "-m", "00001"}, {"-r", "-p", "00000"}}) {
    fs::remove_all(prepared);
    auto args = options;
    args.insert(args.end(), {"-t", prepared.string(), source.string()});
    const auto prepare = RunFaulted(args, {});
    ASSERT_EQ(prepare.exitCode, 0) << prepare.output;
    const auto restore = RunFaulted({"-R", prepared.string()}, {});
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_TRUE(RestoredFrom(Stream(prepared) / "00001.M2TS", "00001")) << options[1];
  }
}

// Preparing a restored folder again, from another disc, and restoring it
// gives what a fresh preparation and restore of that disc give.
TEST(RestoreAgainTest, APreparedFolderPreparedAgainRestoresTheNewDisc) {
  TempDir dir;
  const fs::path first = dir.path() / "First", second = dir.path() / "Second";
  const fs::path reused = dir.path() / "Reused", fresh = dir.path() / "Fresh";
  MakeDisc(first, TwoClipDisc(Big, 3'000'000));
  MakeDisc(second, TwoClipDisc(Big, 3'000'000));
  // The second disc's clip 00001 holds other bytes than the first's.
  ASSERT_TRUE(bdgen::WriteClipFile((Stream(second) / "00001.m2ts").string(), "00009", Big));

  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", reused.string(), first.string()}, {}).exitCode, 0);
  ASSERT_EQ(RunFaulted({"-R", reused.string()}, {}).exitCode, 0);
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", reused.string(), second.string()}, {}).exitCode, 0);
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", fresh.string(), second.string()}, {}).exitCode, 0);
  EXPECT_EQ(FilesBelow(Stream(reused)), FilesBelow(Stream(fresh)));
  ASSERT_EQ(RunFaulted({"-R", reused.string()}, {}).exitCode, 0);
  EXPECT_TRUE(RestoredFrom(Stream(reused) / "00001.m2ts", "00009"));
}

}  // namespace
}  // namespace sv::test
