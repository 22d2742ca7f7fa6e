// Restores of prepared folders whose restore.disc asks for too much, whose
// clips are named in capitals, or that were prepared again after a restore.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "support/EngineRun.h"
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

// The prepared 00001 of Big bytes: its chunks and the line that records it.
constexpr std::uint64_t EndChunk = Big - EndOffset;  // 37,146,880 bytes
const std::string PreparedLines = "100000000\r\n00001 2 100000000\r\n";

struct BoundsCase {
  const char* name;
  std::string restoreFile;  // restore.disc's new contents; empty: as prepared
  std::string failure;      // "<f>" stands for restore.disc's path, "<s>" for the stream folder's
  // What else is changed in the prepared stream folder; `outside` is a
  // folder beside it that holds a copy of each chunk of 00001.
  std::function<void(const fs::path& stream, const fs::path& outside)> change = {};
};

void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class RestoreBoundsTest : public testing::TestWithParam<BoundsCase> {};

std::string Filled(std::string text, const fs::path& restoreFile, const fs::path& stream) {
  for (auto at = text.find("<f>"); at != std::string::npos; at = text.find("<f>")) text.replace(at, 3, restoreFile.string());
  for (auto at = text.find("<s>"); at != std::string::npos; at = text.find("<s>")) text.replace(at, 3, stream.string());
  return text;
}

// The run ends with 99 naming the line or the chunk before anything moves:
// the source, the prepared folder and the folder beside it stay as they
// were, byte for byte.
TEST_P(RestoreBoundsTest, EndsBeforeAnythingMoves) {
  const BoundsCase& c = GetParam();
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared", outside = dir.path() / "Outside";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {}).exitCode, 0);
  const fs::path restoreFile = Stream(prepared) / "restore.disc";
  ASSERT_EQ(ReadFile(restoreFile), PreparedLines);
  fs::create_directories(outside);
  for (const char* chunk : {"00001.m2ts", "00001/00001_2.m2ts", "00001/00001_3.m2ts"})
    fs::copy_file(Stream(prepared) / chunk, outside / fs::path(chunk).filename());
  if (!c.restoreFile.empty()) WriteFile(restoreFile, c.restoreFile);
  if (c.change) c.change(Stream(prepared), outside);
  AgeTree(dir.path());
  const Snapshot before = TakeSnapshot(dir.path());

  const auto result = RunFaulted({"-R", prepared.string()}, {});
  EXPECT_EQ(result.exitCode, 99) << result.output;
  EXPECT_TRUE(IsFailureReport(result.output, Filled(c.failure, restoreFile, Stream(prepared)))) << result.output;
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(dir.path())), "");
}

void Resize(const fs::path& file, std::uint64_t size) { fs::resize_file(file, size); }

void LinkOutside(const fs::path& chunk, const fs::path& outsideFile) {
  fs::remove(chunk);
  fs::create_symlink(outsideFile, chunk);
}

// What the chunks of 00001 give with `middles` middle chunks and an end of `end` bytes.
std::string Gives(std::uint64_t middles, std::uint64_t end = EndChunk) {
  return std::to_string(Chunk + middles * Chunk + end);
}

std::string Mismatch(const std::string& gives, const std::string& records, int line = 2) {
  return "The chunks of clip \"<s>/00001.m2ts\" give " + gives + " bytes, but line " + std::to_string(line) +
         " of \"<f>\" records " + records;
}

// The chunks do not give the recorded size, or one is not a file of the
// chunk folder.
INSTANTIATE_TEST_SUITE_P(
    Chunks, RestoreBoundsTest,
    testing::Values(
        BoundsCase{"EndChunkCutShort", "", Mismatch(Gives(2, 1'000'000), "100000000"),
                   [](const fs::path& stream, const fs::path&) { Resize(stream / "00001/00001_3.m2ts", 1'000'000); }},
        BoundsCase{"EmptyEndChunk", "", Mismatch(Gives(2, 0), "100000000"),
                   [](const fs::path& stream, const fs::path&) { Resize(stream / "00001/00001_3.m2ts", 0); }},
        BoundsCase{"MiddleCutShort", "", Mismatch(std::to_string(Chunk + 2 * 4096 + EndChunk), "100000000"),
                   [](const fs::path& stream, const fs::path&) { Resize(stream / "00001/00001_2.m2ts", 4096); }},
        BoundsCase{"CountZero", "100000000\r\n00001 0 100000000\r\n", Mismatch(Gives(0), "100000000")},
        BoundsCase{"CountNegative", "100000000\r\n00001 -5 100000000\r\n", Mismatch(Gives(0), "100000000")},
        BoundsCase{"CountOne", "100000000\r\n00001 1 100000000\r\n", Mismatch(Gives(1), "100000000")},
        // 125,744,346,880 bytes: below the bound, far above the clip.
        BoundsCase{"MistypedCount", "100000000\r\n00001 6000 100000000\r\n", Mismatch(Gives(6000), "100000000")},
        BoundsCase{"NegativeSize", "100000000\r\n00001 2 -100000000\r\n", Mismatch(Gives(2), "-100000000")},
        BoundsCase{"SizeZero", "0\r\n00001 2 0\r\n", Mismatch(Gives(2), "0")},
        // The first line holds; nothing is rebuilt for it either.
        BoundsCase{"LaterLine", PreparedLines + "00001 3 100000000\r\n", Mismatch(Gives(3), "100000000", 3)},
        BoundsCase{"EndChunkLinksOutside", "", "Chunk file \"<s>/00001/00001_3.m2ts\" is a link",
                   [](const fs::path& stream, const fs::path& outside) {
                     LinkOutside(stream / "00001/00001_3.m2ts", outside / "00001_3.m2ts");
                   }},
        BoundsCase{"MiddleChunkLinksOutside", "", "Chunk file \"<s>/00001/00001_2.m2ts\" is a link",
                   [](const fs::path& stream, const fs::path& outside) {
                     LinkOutside(stream / "00001/00001_2.m2ts", outside / "00001_2.m2ts");
                   }},
        BoundsCase{"PreparedHeadLinksOutside", "", "Chunk file \"<s>/00001.m2ts\" is a link",
                   [](const fs::path& stream, const fs::path& outside) {
                     LinkOutside(stream / "00001.m2ts", outside / "00001.m2ts");
                   }},
        BoundsCase{"MovedHeadLinksOutside", "", "Chunk file \"<s>/00001/00001.m2ts\" is a link",
                   [](const fs::path& stream, const fs::path& outside) {
                     fs::create_symlink(outside / "00001.m2ts", stream / "00001/00001.m2ts");
                   }},
        BoundsCase{"EndChunkIsAPipe", "", "Chunk file \"<s>/00001/00001_3.m2ts\" is not a plain file",
                   [](const fs::path& stream, const fs::path&) {
                     fs::remove(stream / "00001/00001_3.m2ts");
                     ASSERT_EQ(::mkfifo((stream / "00001/00001_3.m2ts").c_str(), 0644), 0);
                   }}),
    [](const testing::TestParamInfo<BoundsCase>& param) { return std::string(param.param.name); });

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
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {}).exitCode, 0);
  const std::string size = std::to_string(Chunk + 6557 * Chunk + (Big - EndOffset));
  WriteFile(Stream(prepared) / "restore.disc", size + "\r\n00001 6557 " + size + "\r\n");
  // The first bytes are enough: a restore that starts moves the head first.
  FaultOptions options;
  options.fault = "pause-written:1";
  options.onPause = [] { return AtPause::Kill; };
  const auto result = RunFaulted({"-R", prepared.string()}, options);
  EXPECT_TRUE(result.paused) << result.output;
  EXPECT_TRUE(fs::exists(Stream(prepared) / "00001/00001.m2ts"));  // the head has moved
}

// A chunk that changes after the check, while the clip is rebuilt: the
// rebuilt clip's size is checked again, and the run fails naming it.
TEST(RestoreBoundsEdgeTest, ChunkCutShortDuringTheRestoreFails) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  ASSERT_EQ(RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {}).exitCode, 0);
  FaultOptions options;
  options.fault = "pause-write:1:/BDMV/STREAM/00001.m2ts";
  options.onPause = [&] {
    fs::resize_file(Stream(prepared) / "00001/00001_3.m2ts", 1'000'000);
    return AtPause::Continue;
  };
  const auto result = RunFaulted({"-R", prepared.string()}, options);
  EXPECT_TRUE(result.paused);
  EXPECT_EQ(result.exitCode, 99) << result.output;
  const std::string clip = (Stream(prepared) / "00001.m2ts").string();
  EXPECT_TRUE(IsFailureReport(result.output, "The rebuilt clip \"" + clip + "\" holds " + Gives(2, 1'000'000) +
                                                 " bytes, but line 2 of \"" +
                                                 (Stream(prepared) / "restore.disc").string() + "\" records 100000000"))
      << result.output;
}

// No disc holds a clip above 128 GiB.
constexpr std::uint64_t ClipBound = std::uint64_t{128} << 30;

struct PrepareBoundsCase {
  const char* name;
  std::uint64_t clipSize;  // of clip 00001, a sparse file
  int exitCode;
  const char* restoreFile = "";  // when it is prepared
};

void PrintTo(const PrepareBoundsCase& c, std::ostream* out) { *out << c.name; }

class PrepareBoundsTest : public testing::TestWithParam<PrepareBoundsCase> {};

// -r prepares no clip that -R would refuse to rebuild: one above the bound
// ends the run with 99, naming it, before anything is written.
TEST_P(PrepareBoundsTest, RefusesWhatTheRestoreWouldRefuse) {
  const PrepareBoundsCase& c = GetParam();
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 3'000'000));
  fs::resize_file(Stream(source) / "00001.m2ts", c.clipSize);
  AgeTree(source);
  // The large clip is looked at by its size and time, not read.
  const fs::path clip = Stream(source) / "00001.m2ts";
  const std::vector<std::string> large = {"BDMV/STREAM/00001.m2ts"};
  const Snapshot before = TakeSnapshot(source, large);
  const auto clipTime = fs::last_write_time(clip);

  const auto result = RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(source, large)), "");
  EXPECT_EQ(fs::file_size(clip), c.clipSize);
  EXPECT_EQ(fs::last_write_time(clip), clipTime);
  if (c.exitCode == 99) {
    EXPECT_TRUE(IsFailureReport(result.output, "Clip \"" + (Stream(source) / "00001.m2ts").string() +
                                                   "\" is larger than any disc holds"))
        << result.output;
    EXPECT_TRUE(!fs::exists(prepared) || fs::is_empty(prepared)) << Listing(prepared);
  } else {
    EXPECT_EQ(ReadFile(Stream(prepared) / "restore.disc"), c.restoreFile);
  }
}

// An SSIF file that -R would refuse to rebuild ends -r the same way, before
// anything is written.
TEST(PrepareSsifBoundsTest, RefusesAnSsifFileTheRestoreWouldRefuse) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  bdgen::Disc disc = TwoClipDisc(3'000'000, 3'000'000);
  disc.ssif = {{"00001", 1'000}};
  MakeDisc(source, disc);
  const fs::path ssif = Stream(source) / "SSIF/00001.ssif";
  fs::resize_file(ssif, 200'000'000'000);
  const auto result = RunFaulted({"-F", "-r", "-t", prepared.string(), source.string()}, {});
  EXPECT_EQ(result.exitCode, 99) << result.output;
  EXPECT_TRUE(IsFailureReport(result.output, "Clip \"" + ssif.string() + "\" is larger than any disc holds"))
      << result.output;
  EXPECT_TRUE(!fs::exists(prepared) || fs::is_empty(prepared)) << Listing(prepared);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PrepareBoundsTest,
                         testing::Values(PrepareBoundsCase{"TwoHundredGigabytes", 200'000'000'000, 99},
                                         PrepareBoundsCase{"JustAboveTheBound", ClipBound + 1, 99},
                                         // 6,560 whole chunks and 131,072 bytes: the end takes the last chunk.
                                         PrepareBoundsCase{"AtTheBound", ClipBound, 0,
                                                           "137438953472\r\n00001 6558 137438953472\r\n"}),
                         [](const testing::TestParamInfo<PrepareBoundsCase>& param) { return std::string(param.param.name); });

// Clips named in capitals, as some discs have them: whatever -r writes, -R
// restores.
TEST(RestoreCaseTest, CapitalClipNamesArePreparedAndRestored) {
  TempFolder dir;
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
  TempFolder dir;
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
