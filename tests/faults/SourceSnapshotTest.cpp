// The source is never modified: for every mode a snapshot of the source tree
// (names, kinds, sizes, contents, permission bits, modification times) taken
// before a run equals one taken after it. The default target lies inside the
// source and is left out; a restore changes its prepared folder's stream
// folder and nothing else.
#include <gtest/gtest.h>

#include <iostream>

#include "support/EngineRun.h"
#include "FaultFixture.h"

namespace sv::test {
namespace {

struct ModeCase {
  const char* name;
  std::vector<std::string> options;  // "-t" and the target follow unless `defaultTarget`
  bool defaultTarget;
  std::string wrote;                 // a file the run must have made, below the target
};

class SourceSnapshotTest : public testing::TestWithParam<ModeCase> {
 protected:
  void SetUp() override {
    MakeDisc(source, bdgen::SampleDisc());
    AgeTree(source);  // a rewrite with the same bytes would still show in the times
  }
  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path target = dir.path() / "Target";
};

TEST_P(SourceSnapshotTest, LeavesTheSourceAsItWas) {
  const auto& c = GetParam();
  const std::string inside = "Sarvo - Disc";
  const std::vector<std::string> skip = c.defaultTarget ? std::vector<std::string>{inside} : std::vector<std::string>{};
  Snapshot before = TakeSnapshot(source, skip);
  auto args = c.options;
  if (!c.defaultTarget) args.insert(args.end(), {"-t", target.string()});
  args.push_back(source.string());
  const auto result = RunEngine(args);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const fs::path written = c.defaultTarget ? source / inside : target;
  EXPECT_TRUE(fs::exists(written / c.wrote)) << "the run did not write " << c.wrote;

  Snapshot after = TakeSnapshot(source, skip);
  if (c.defaultTarget) {
    // Making the target folder inside the source updates the source folder's
    // own time; that entry is compared without it.
    before["."].modified = after["."].modified = 0;
  }
  EXPECT_EQ(SnapshotDifference(before, after), "");
  std::cout << "[snapshot] " << c.name << ": " << before.size() << " entries, "
            << (before == after ? "identical" : "DIFFERENT") << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SourceSnapshotTest,
    testing::Values(ModeCase{"Default", {}, true, "BDMV/STREAM/00001.m2ts"},
                    ModeCase{"Target", {}, false, "BDMV/STREAM/00001.m2ts"},
                    ModeCase{"Full", {"-f"}, false, "BDMV/META/DL/bdmt_eng.xml"},
                    ModeCase{"FullAndAllClips", {"-F"}, false, "BDMV/STREAM/00005.m2ts"},
                    ModeCase{"Playlists", {"-p", "00002,00003"}, false, "BDMV/STREAM/00004.m2ts"},
                    ModeCase{"Clips", {"-m", "00003,00005"}, false, "BDMV/STREAM/00005.m2ts"},
                    ModeCase{"Prepare", {"-F", "-r"}, false, "BDMV/STREAM/restore.disc"},
                    ModeCase{"PrepareDefaultTarget", {"-r"}, true, "BDMV/STREAM/restore.disc"}),
    [](const testing::TestParamInfo<ModeCase>& param) { return param.param.name; });

TEST(RestoreSnapshotTest, ChangesOnlyThePreparedStreamFolder) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  MakeDisc(source, bdgen::SampleDisc());
  ASSERT_EQ(RunEngine({"-F", "-r", "-t", prepared.string(), source.string()}).exitCode, 0);
  AgeTree(source);
  AgeTree(prepared);
  const Snapshot sourceBefore = TakeSnapshot(source);
  const Snapshot preparedBefore = TakeSnapshot(prepared, {"BDMV/STREAM"});
  const Snapshot streamBefore = TakeSnapshot(prepared / "BDMV/STREAM");

  const auto result = RunEngine({"-R", prepared.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The one cut clip of the sample disc is back at its size.
  EXPECT_EQ(fs::file_size(prepared / "BDMV/STREAM/00001.m2ts"), 92'160'000u);
  EXPECT_NE(TakeSnapshot(prepared / "BDMV/STREAM"), streamBefore);
  EXPECT_EQ(SnapshotDifference(sourceBefore, TakeSnapshot(source)), "");
  EXPECT_EQ(SnapshotDifference(preparedBefore, TakeSnapshot(prepared, {"BDMV/STREAM"})), "");
  std::cout << "[snapshot] Restore: source " << sourceBefore.size() << " entries, prepared folder outside STREAM "
            << preparedBefore.size() << " entries, both identical\n";
}

}  // namespace
}  // namespace sv::test
