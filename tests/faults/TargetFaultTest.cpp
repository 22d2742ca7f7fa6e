// Target folders that cannot be written, or that disappear while the engine
// writes into them. A vanished folder's open file takes the running chunk; the
// next file the engine creates or opens fails, and the run ends with 99.
#include <gtest/gtest.h>

#include <iostream>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

bdgen::Disc ThreeClipDisc(std::uint64_t size) {
  bdgen::Disc disc;
  disc.clips = {{"00001", size}, {"00002", size}, {"00003", size}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}, {"00003", {}}}, {}}};
  return disc;
}

bdgen::Disc OneBigClipDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 100'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}}, {}}};
  return disc;
}

class TargetFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    MakeDisc(source, ThreeClipDisc(Chunk + 1000));
    fs::permissions(dir.path(), fs::perms(0755));  // the unprivileged engine must reach the disc
  }

  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path target = dir.path() / "Share";
};

// The first folder the run cannot make ends it, named with the system's
// reason: the first cause, not the files that could then not be made in it.
TEST_F(TargetFaultTest, ExistingTargetThatCannotBeWrittenFailsAtItsFirstFolder) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  fs::create_directory(target);
  fs::permissions(target, fs::perms(0555));
  const auto result = RunFaulted({"-p", "00000", "-t", target.string(), source.string()}, {.unprivileged = true});
  EXPECT_EQ(result.exitCode, 99);
  const std::string bdmv = (target / "BDMV").string();
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to create folder \"" + bdmv + "\""));
  EXPECT_NE(result.errors.find("\"" + bdmv + "\": Permission denied"), std::string::npos) << result.errors;
  EXPECT_TRUE(fs::is_empty(target));
  std::cout << "[fault] read-only target: exit " << result.exitCode << ", left:\n" << Listing(target);
}

TEST_F(TargetFaultTest, TargetThatCannotBeMadeEndsWithCodeThree) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms(0555));
  const fs::path inside = dir.path() / "locked/Share";
  const auto result = RunFaulted({"-t", inside.string(), source.string()}, {.unprivileged = true});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(result.output.ends_with(Report(3))) << result.output;
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

TEST_F(TargetFaultTest, DefaultTargetInAReadOnlySourceFailsAndTouchesNothing) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  fs::permissions(source, fs::perms(0555));
  const Snapshot before = TakeSnapshot(source);
  const auto result = RunFaulted({"-p", "00000", source.string()}, {.unprivileged = true});
  EXPECT_EQ(result.exitCode, 99);
  const std::string folder = (source / "Sarvo - Disc").string();
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to create folder \"" + folder + "\""));
  EXPECT_NE(result.errors.find("\"" + folder + "\": Permission denied"), std::string::npos) << result.errors;
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(source)), "");
  fs::permissions(source, fs::perms(0755));  // so that the folder can be removed
}

TEST_F(TargetFaultTest, RestoreOfAStreamFolderThatCannotBeWrittenChangesNothing) {
  if (!CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  const fs::path bigSource = dir.path() / "Big";
  MakeDisc(bigSource, OneBigClipDisc());
  ASSERT_EQ(RunEngine({"-r", "-t", target.string(), bigSource.string()}).exitCode, 0);
  fs::permissions(Stream(target), fs::perms(0555));
  const Snapshot before = TakeSnapshot(target);
  const auto result = RunFaulted({"-R", target.string()}, {.unprivileged = true});
  EXPECT_EQ(result.exitCode, 99);
  // The move of the head into its chunk folder is what failed.
  const std::string moving = "Unable to move file \"" + (Stream(target) / "00001.m2ts").string() + "\" to \"" +
                             (Stream(target) / "00001/00001.m2ts").string() + "\"";
  EXPECT_TRUE(IsFailureReport(result.output, moving)) << result.output;
  EXPECT_NE(result.errors.find(moving + ": Permission denied"), std::string::npos) << result.errors;
  EXPECT_EQ(SnapshotDifference(before, TakeSnapshot(target)), "");
  fs::permissions(Stream(target), fs::perms(0755));
}

// The engine stops at a byte of one file; the folder that holds the run's
// output is then removed, and the engine goes on.
struct VanishCase {
  const char* name;
  std::vector<std::string> options;  // the source (and -t) follow
  bool restore;                      // the folder is a prepared one, restored in place
  std::string pauseIn;               // the file being written at the pause
  std::string failure;               // the message; the removed folder's path goes after its first quote
};


class VanishingTargetTest : public TargetFaultTest, public testing::WithParamInterface<VanishCase> {};

TEST_P(VanishingTargetTest, RunEndsWithAFailureAndRecreatesNothing) {
  const auto& c = GetParam();
  std::vector<std::string> args = c.options;
  if (c.options[0] != "-p") {
    fs::remove_all(source);
    MakeDisc(source, OneBigClipDisc());
  }
  if (c.restore) {
    ASSERT_EQ(RunEngine({"-r", "-t", target.string(), source.string()}).exitCode, 0);
    args.push_back(target.string());
  } else {
    args.insert(args.end(), {"-t", target.string(), source.string()});
  }
  const Snapshot sourceBefore = TakeSnapshot(source);

  FaultOptions options;
  options.fault = "pause-write:4000000:" + c.pauseIn;
  options.onPause = [&] {
    fs::remove_all(target);
    return AtPause::Continue;
  };
  const auto result = RunFaulted(args, options);
  ASSERT_TRUE(result.paused) << "the engine never wrote byte 4,000,000 of " << c.pauseIn;
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, c.failure.substr(0, c.failure.find('"') + 1) + target.string() +
                                                 c.failure.substr(c.failure.find('"') + 1)));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(SnapshotDifference(sourceBefore, TakeSnapshot(source)), "");
  std::cout << "[fault] target vanished (" << c.name << "): exit " << result.exitCode << ", target "
            << (fs::exists(target) ? "exists" : "absent") << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, VanishingTargetTest,
    testing::Values(VanishCase{"ShareCopy", {"-p", "00000"}, false, "/BDMV/STREAM/00002.m2ts",
                               "Unable to create file \"/BDMV/STREAM/00003.m2ts\""},
                    VanishCase{"Preparation", {"-r"}, false, "/BDMV/STREAM/00001.m2ts",
                               "Unable to create folder \"/BDMV/STREAM/00001\""},
                    VanishCase{"Restore", {"-R"}, true, "/BDMV/STREAM/00001.m2ts",
                               "Unable to open file \"/BDMV/STREAM/00001/00001_2.m2ts\""}),
    [](const testing::TestParamInfo<VanishCase>& param) { return param.param.name; });

}  // namespace
}  // namespace sv::test
