// Source clips that shrink or cannot be read while the engine copies them. The
// engine stops at an exact byte of the clip; the test then cuts the clip
// short, or the preloaded library makes further reads fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

// One clip of the target, as the failed run must leave it.
struct Left {
  std::string file;           // below the target's stream folder
  std::uint64_t clipOffset;   // where its bytes come from in the clip
  std::uint64_t fullSize;     // what it would have held
  bool whole;                 // complete, or cut short
};

struct ShrinkCase {
  const char* name;
  std::vector<std::string> options;
  std::uint64_t first, second;  // clip sizes
  std::string clip;             // the clip that fails
  std::string fault;            // for the preloaded library; the clip's path follows
  std::uint64_t cutTo;          // the clip's new size at the pause; 0: not cut (the reads fail)
  std::vector<Left> left;
  std::vector<std::string> absent;
};

class SourceFaultTest : public testing::TestWithParam<ShrinkCase> {
 protected:
  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path target = dir.path() / "Target";
};

TEST_P(SourceFaultTest, EndsWithReadErrorAndKeepsWhatWasCopied) {
  const auto& c = GetParam();
  MakeDisc(source, TwoClipDisc(c.first, c.second));
  const fs::path cutClip = Stream(source) / (c.clip + ".m2ts");
  FaultOptions options;
  options.fault = c.fault + ":/" + fs::relative(cutClip, dir.path()).string();
  options.onPause = [&] {
    if (c.cutTo > 0) fs::resize_file(cutClip, c.cutTo);
    return AtPause::Continue;
  };
  auto args = c.options;
  args.insert(args.end(), {"-p", "00000", "-t", target.string(), source.string()});
  const auto result = RunFaulted(args, options);
  if (c.cutTo > 0) {
    ASSERT_TRUE(result.paused) << "the engine never read that far";
  }
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Stream read error"));
  for (const auto& left : c.left) {
    const std::string name = left.file.substr(0, 5);
    if (left.whole)
      EXPECT_TRUE(HoldsClipBytes(Stream(target) / left.file, name, left.clipOffset, left.fullSize));
    else
      EXPECT_TRUE(HoldsCutPrefix(Stream(target) / left.file, name, left.clipOffset, left.fullSize));
  }
  for (const auto& absent : c.absent) EXPECT_FALSE(fs::exists(Stream(target) / absent)) << absent;
  std::cout << "[fault] source " << c.name << ": exit " << result.exitCode << ", left:\n" << Listing(Stream(target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFaultTest,
    testing::Values(
        ShrinkCase{"ShareCopyClipShrinks", {}, 5'000'000, Chunk + 1000, "00002", "pause-read:4000000", 4'000'000,
                   {{"00001.m2ts", 0, 5'000'000, true}, {"00002.m2ts", 0, Chunk, false}}, {}},
        ShrinkCase{"ShareCopyClipReadFails", {}, 5'000'000, Chunk + 1000, "00002", "eio:4000000", 0,
                   {{"00001.m2ts", 0, 5'000'000, true}, {"00002.m2ts", 0, Chunk, false}}, {}},
        ShrinkCase{"PreparationClipShrinksInTheEndChunk", {"-r"}, Big, 5'000'000, "00001", "pause-read:70000000", 70'000'000,
                   {{"00001.m2ts", 0, Chunk, true},
                    {"00001/00001_2.m2ts", Chunk, Chunk, true},
                    {"00001/00001_3.m2ts", EndOffset, Big - EndOffset, false}},
                   {"00002.m2ts", "restore.disc"}},
        ShrinkCase{"PreparationClipShrinksBeforeItsEnd", {"-r"}, Big, 5'000'000, "00001", "pause-read:30000000", 30'000'000,
                   {{"00001.m2ts", 0, Chunk, true}, {"00001/00001_2.m2ts", Chunk, Chunk, false}},
                   {"00001/00001_3.m2ts", "00002.m2ts", "restore.disc"}},
        ShrinkCase{"PreparationClipReadFails", {"-r"}, Big, 5'000'000, "00001", "eio:30000000", 0,
                   {{"00001.m2ts", 0, Chunk, true}, {"00001/00001_2.m2ts", Chunk, Chunk, false}},
                   {"00001/00001_3.m2ts", "00002.m2ts", "restore.disc"}}),
    [](const testing::TestParamInfo<ShrinkCase>& param) { return param.param.name; });

TEST(SourceAccessTest, ClipThatCannotBeOpenedNamesItAndKeepsTheEarlierHeads) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Target";
  fs::permissions(dir.path(), fs::perms(0755));
  MakeDisc(source, TwoClipDisc(5'000'000, 3'000'000));
  fs::permissions(Stream(source) / "00002.m2ts", fs::perms::none);
  fs::create_directory(target);
  chown(target.c_str(), UnprivilegedUser(), UnprivilegedGroup());
  const auto result = RunFaulted({"-p", "00000", "-t", target.string(), source.string()}, {.unprivileged = true});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to open file \"" + (Stream(source) / "00002.m2ts").string() + "\""));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001.m2ts", "00001", 0, 5'000'000));
  EXPECT_FALSE(fs::exists(Stream(target) / "00002.m2ts"));
}

TEST(RestoreReadTest, ChunkThatCannotBeReadFailsAndARerunCompletes) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Prepared";
  MakeDisc(source, TwoClipDisc(Big, 5'000'000));
  ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", target.string(), source.string()}).exitCode, 0);
  const Snapshot chunks = TakeSnapshot(Stream(target) / "00001");

  auto result = RunFaulted({"-R", target.string()}, {.fault = "eio:1000000:/STREAM/00001/00001_2.m2ts"});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Stream read error"));
  EXPECT_LT(fs::file_size(Stream(target) / "00001.m2ts"), Big);
  // The head moved into its folder, as a restore does; no chunk changed.
  Snapshot expected = chunks;
  expected.erase(".");
  Snapshot now = TakeSnapshot(Stream(target) / "00001");
  now.erase(".");
  now.erase("00001.m2ts");
  expected.erase("00001.m2ts");
  EXPECT_EQ(SnapshotDifference(expected, now), "");
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001.m2ts", "00001", 0, Chunk));
  std::cout << "[fault] restore chunk read error: exit " << result.exitCode << ", left:\n" << Listing(Stream(target));

  result = RunFaulted({"-R", target.string()}, {});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string rebuilt = (Stream(target) / "00001.m2ts").string();
  ASSERT_EQ(fs::file_size(rebuilt), Big);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt, 0, "00001", 0, 2 * Chunk), -1);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt, 2 * Chunk, "00001", Chunk, Chunk), -1);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt, EndOffset, "00001", EndOffset, Big - EndOffset), -1);
}

}  // namespace
}  // namespace sv::test
