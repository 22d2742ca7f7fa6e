// Runs aimed at the source or at folders outside the target, by spelling,
// links, names and lists: the engine refuses or fails them, and the source
// and every file outside the target stay as they were, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

struct Paths {
  fs::path dir, source, target, outside;
};

struct SafetyCase {
  const char* name;
  // Makes what the case needs beyond the disc and an "Outside" folder with a
  // file in it, and returns the engine's arguments.
  std::function<std::vector<std::string>(const Paths&)> setUp;
  int exitCode;
  std::string failure;  // the report's error text ("" for none), "<p>" standing for the folder of the test
  std::string fact;     // a part of standard error ("" for none), "<p>" as above
  // What the target holds afterwards, when it is checked.
  std::function<void(const Paths&)> check;
};

std::string Filled(std::string text, const fs::path& dir) {
  for (auto at = text.find("<p>"); at != std::string::npos; at = text.find("<p>"))
    text.replace(at, 3, dir.string());
  return text;
}

class SafeTargetTest : public testing::TestWithParam<SafetyCase> {};

TEST_P(SafeTargetTest, SourceAndOutsideStayAsTheyWere) {
  const SafetyCase& c = GetParam();
  TempDir dir;
  const Paths paths{dir.path(), dir.path() / "Disc", dir.path() / "Share", dir.path() / "Outside"};
  MakeDisc(paths.source, TwoClipDisc(3'000'000, Chunk + 5'000));
  WriteFile(paths.outside / "keep.m2ts", "outside the target");
  const auto args = c.setUp(paths);
  // The targets that a case puts inside the source are left out. Aged
  // first, so that a rewrite with equal bytes shows too.
  const std::vector<std::string> targets = {"Sarvo - Disc", "BDMV/PLAYLIST/Sarvo - Disc"};
  AgeTree(paths.source);
  AgeTree(paths.outside);
  const Snapshot source = TakeSnapshot(paths.source, targets);
  const Snapshot outside = TakeSnapshot(paths.outside);

  const auto result = RunFaulted(args, {});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
  if (!c.failure.empty()) {
    EXPECT_TRUE(IsFailureReport(result.output, Filled(c.failure, dir.path())));
  }
  if (!c.fact.empty()) {
    EXPECT_NE(result.errors.find(Filled(c.fact, dir.path())), std::string::npos) << result.errors;
  }
  EXPECT_EQ(SnapshotDifference(source, TakeSnapshot(paths.source, targets)), "");
  EXPECT_EQ(SnapshotDifference(outside, TakeSnapshot(paths.outside)), "");
  if (c.check) c.check(paths);
}

std::vector<std::string> Args(std::initializer_list<std::string> options, const Paths& p, const fs::path& target) {
  std::vector<std::string> args(options);
  if (!target.empty()) args.insert(args.end(), {"-t", target.string()});
  args.push_back(p.source.string());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeTargetTest,
    testing::Values(
        SafetyCase{"TargetIsTheSourceSpelledAnotherWay",
                   [](const Paths& p) { return Args({"-F"}, p, p.source / "."); }, 3, "",
                   "The target folder \"<p>/Disc/.\" is the source folder \"<p>/Disc\""},
        SafetyCase{"PreparationThroughALinkToTheSource",
                   [](const Paths& p) {
                     fs::create_directory_symlink(p.source, p.dir / "Link");
                     return Args({"-F", "-r"}, p, p.dir / "Link");
                   },
                   3, "", "is the source folder \"<p>/Disc\""},
        SafetyCase{"TargetWhoseBdmvIsTheSources",
                   [](const Paths& p) {
                     fs::create_directories(p.target);
                     fs::create_directory_symlink(p.source / "BDMV", p.target / "BDMV");
                     return Args({"-F"}, p, p.target);
                   },
                   3, "", "The target folder \"<p>/Share/BDMV\" is the source folder \"<p>/Disc/BDMV\""},
        SafetyCase{"TargetClipIsAHardLinkOfTheSourceClip",
                   [](const Paths& p) {
                     fs::create_directories(Stream(p.target));
                     fs::create_hard_link(Stream(p.source) / "00002.m2ts", Stream(p.target) / "00002.m2ts");
                     return Args({"-m", "00002"}, p, p.target);
                   },
                   99, "Unable to create file \"<p>/Share/BDMV/STREAM/00002.m2ts\"", "is the source file itself"},
        SafetyCase{"DefaultTargetIsALink",
                   [](const Paths& p) {
                     fs::create_directory_symlink(p.outside, p.source / "Sarvo - Disc");
                     return Args({}, p, {});
                   },
                   3, "", "The default target folder \"<p>/Disc/Sarvo - Disc\" is a link"},
        SafetyCase{"LinksInsideTheDefaultTargetGoAsLinks",
                   [](const Paths& p) {
                     fs::create_directories(p.source / "Sarvo - Disc/old");
                     fs::create_directory_symlink(p.outside, p.source / "Sarvo - Disc/folder link");
                     fs::create_symlink(p.outside / "keep.m2ts", p.source / "Sarvo - Disc/old/file link");
                     return Args({}, p, {});
                   },
                   0, "", "",
                   [](const Paths& p) {
                     const fs::path target = p.source / "Sarvo - Disc";
                     EXPECT_FALSE(fs::exists(fs::symlink_status(target / "folder link")));
                     EXPECT_FALSE(fs::exists(target / "old"));
                     EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, Chunk));
                   }},
        SafetyCase{"ClipNameThatLeavesTheStreamFolder",
                   [](const Paths& p) { return Args({"-m", "../../../Outside/keep"}, p, p.target); }, 99,
                   "Unable to open file \"<p>/Disc/BDMV/STREAM/../../../Outside/keep.m2ts\"", "",
                   [](const Paths& p) { EXPECT_FALSE(fs::exists(p.target / "Outside")); }},
        SafetyCase{"TargetInsideTheSourceThroughALink",
                   [](const Paths& p) {
                     fs::create_directory_symlink(p.source / "BDMV", p.dir / "Bdmv link");
                     fs::create_directory(p.source / "BDMV/PLAYLIST/Sarvo - Disc");
                     return Args({"-F"}, p, p.dir / "Bdmv link/PLAYLIST/Sarvo - Disc");
                   },
                   0, "", "",
                   [](const Paths& p) {
                     const fs::path target = p.source / "BDMV/PLAYLIST/Sarvo - Disc";
                     EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001.m2ts", "00001", 0, 3'000'000));
                     // The playlists' own tree holds the target: it is not copied into itself.
                     EXPECT_FALSE(fs::exists(target / "BDMV/PLAYLIST"));
                     for (const auto& entry : fs::recursive_directory_iterator(target))
                       EXPECT_EQ(entry.path().string().find(".sarvo-partial"), std::string::npos) << entry.path();
                   }}),
    [](const testing::TestParamInfo<SafetyCase>& param) { return std::string(param.param.name); });

// A second run on a target that a run holds ends at once with 3, naming it,
// and leaves nothing in it. The hold is taken here as a run takes it.
TEST(TargetLockTest, ASecondRunOnAHeldTargetEndsWithThree) {
  TempDir dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Share";
  MakeDisc(source, TwoClipDisc(3'000'000, 2'000'000));
  fs::create_directories(target);
  const int held = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const auto result = RunFaulted({"-F", "-t", target.string(), source.string()}, {});
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.errors.find("The target folder \"" + target.string() + "\" is in use"), std::string::npos)
      << result.errors;
  EXPECT_TRUE(fs::is_empty(target));
  // A restore holds its prepared folder the same way.
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"}) fs::create_directories(target / folder);
  const auto restore = RunFaulted({"-R", target.string()}, {});
  EXPECT_EQ(restore.exitCode, 3) << restore.output;
  ::close(held);
  EXPECT_EQ(RunFaulted({"-F", "-t", target.string(), source.string()}, {}).exitCode, 0);
}

// Two runs of different discs into one target at once: one of them runs,
// the other ends with 3, and the target holds one disc's copy.
TEST(TargetLockTest, TwoRunsAtOnceDoNotMix) {
  TempDir dir;
  const fs::path first = dir.path() / "First", second = dir.path() / "Second", target = dir.path() / "Share";
  MakeDisc(first, TwoClipDisc(Chunk + 1'000, Chunk + 2'000));
  bdgen::Disc other;
  other.clips = {{"00003", 4'000'000}};
  other.playlists = {{"00007", {{"00003", {}}}, {}}};
  MakeDisc(second, other);
  // The first run stops once it has written a little, holding the target.
  FaultOptions options;
  options.fault = "pause-written:1000000";
  FaultResult secondRun;
  options.onPause = [&] {
    secondRun = RunFaulted({"-F", "-t", target.string(), second.string()}, {});
    return AtPause::Continue;
  };
  const auto firstRun = RunFaulted({"-F", "-t", target.string(), first.string()}, options);
  ASSERT_TRUE(firstRun.paused);
  EXPECT_EQ(firstRun.exitCode, 0) << firstRun.output;
  EXPECT_EQ(secondRun.exitCode, 3) << secondRun.output;
  EXPECT_FALSE(fs::exists(target / "BDMV/PLAYLIST/00007.mpls"));
  EXPECT_FALSE(fs::exists(Stream(target) / "00003.m2ts"));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, Chunk));
}

// A share copy into a target that holds another disc's copy keeps its
// playlists and clip information, as it always did, but names them.
TEST(KeptFilesTest, KeptNavigationFilesOfAnotherDiscAreNamed) {
  TempDir dir;
  const fs::path first = dir.path() / "First", second = dir.path() / "Second", target = dir.path() / "Share";
  MakeDisc(first, TwoClipDisc(1'000'000, 2'000'000));
  MakeDisc(second, TwoClipDisc(30'000'000, 40'000'000));  // the same names, other lengths
  ASSERT_EQ(RunFaulted({"-t", target.string(), first.string()}, {}).exitCode, 0);
  const std::string keptPlaylist = ReadFile(target / "BDMV/PLAYLIST/00000.mpls");
  const auto result = RunFaulted({"-t", target.string(), second.string()}, {});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(ReadFile(target / "BDMV/PLAYLIST/00000.mpls"), keptPlaylist);
  EXPECT_NE(result.errors.find("Kept files of the target that differ from the source's:"), std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("\"" + (target / "BDMV/PLAYLIST/00000.mpls").string() + "\""), std::string::npos);
  // A run of the disc whose files the target holds keeps equal files and says nothing.
  const auto again = RunFaulted({"-t", target.string(), first.string()}, {});
  EXPECT_EQ(again.errors.find("Kept files"), std::string::npos) << again.errors;
}

// A navigation file whose read fails part-way is no whole file: the run ends
// with 99 naming it, and nothing takes its name.
TEST(NavigationReadTest, AReadErrorIsNoEndOfTheFile) {
  TempDir dir;
  const fs::path source = dir.path() / "Disc", target = dir.path() / "Share";
  bdgen::Disc disc = TwoClipDisc(1'000'000, 2'000'000);
  MakeDisc(source, disc);
  const fs::path playlist = source / "BDMV/PLAYLIST/00000.mpls";
  FaultOptions options;
  options.fault = "eio:40:/" + fs::relative(playlist, dir.path()).string();
  const auto result = RunFaulted({"-t", target.string(), source.string()}, options);
  EXPECT_EQ(result.exitCode, 99) << result.output;
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to read file \"" + playlist.string() + "\""));
  EXPECT_NE(result.errors.find("Input/output error"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(target / "BDMV/PLAYLIST/00000.mpls"));
  EXPECT_FALSE(fs::exists(target / "BDMV/PLAYLIST/00000.mpls.sarvo-partial"));
}

}  // namespace
}  // namespace sv::test
