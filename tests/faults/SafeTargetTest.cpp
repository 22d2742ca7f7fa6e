// Runs aimed at the source or at folders outside the target, by spelling,
// links, names and lists: the engine refuses or fails them, and the source
// and every file outside the target stay as they were, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

struct Paths {
  fs::path dir, source, target, outside;
  BindMounts* mounts;  // for the cases that mount folders; a failed mount skips the case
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
  bool unprivileged = false;  // the engine runs as another user, for whom the source's parts set unreadable are
};

std::string Filled(std::string text, const fs::path& dir) {
  for (auto at = text.find("<p>"); at != std::string::npos; at = text.find("<p>"))
    text.replace(at, 3, dir.string());
  return text;
}

class SafeTargetTest : public testing::TestWithParam<SafetyCase> {};

TEST_P(SafeTargetTest, SourceAndOutsideStayAsTheyWere) {
  const SafetyCase& c = GetParam();
  if (c.unprivileged && !CanRunUnprivileged()) GTEST_SKIP() << "cannot run the engine as an unprivileged user";
  TempFolder dir;
  BindMounts mounts;  // taken away before the folder goes
  const Paths paths{dir.path(), dir.path() / "Disc", dir.path() / "Share", dir.path() / "Outside", &mounts};
  MakeDisc(paths.source, TwoClipDisc(3'000'000, Chunk + 5'000));
  WriteFile(paths.outside / "keep.m2ts", "outside the target");
  if (c.unprivileged) {
    // The other user reaches the disc and may write the target, but not what the case takes away.
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directory(paths.target);
    fs::permissions(paths.target, fs::perms::all);
  }
  const auto args = c.setUp(paths);
  if (!mounts.Why().empty()) GTEST_SKIP() << "cannot mount: " << mounts.Why();
  // The targets that a case puts inside the source are left out. Aged
  // first, so that a rewrite with equal bytes shows too.
  const std::vector<std::string> targets = {"Sarvo - Disc", "BDMV/PLAYLIST/Sarvo - Disc"};
  AgeTree(paths.source);
  AgeTree(paths.outside);
  const Snapshot source = TakeSnapshot(paths.source, targets);
  const Snapshot outside = TakeSnapshot(paths.outside);

  const auto result = RunFaulted(args, {.unprivileged = c.unprivileged});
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

// No clip and no navigation file of the run reached the target.
void NothingWritten(const Paths& p) {
  if (!fs::exists(p.target)) return;
  for (const auto& entry : fs::recursive_directory_iterator(p.target)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    EXPECT_NE(entry.path().parent_path(), Stream(p.target)) << entry.path();
    EXPECT_NE(entry.path().filename(), "index.bdmv") << entry.path();
  }
}

// No file of the target holds what lies outside the disc.
void NoOutsideBytes(const Paths& p) {
  if (!fs::exists(p.target)) return;
  for (const auto& entry : fs::recursive_directory_iterator(p.target)) {
    if (entry.is_regular_file()) {
      EXPECT_NE(ReadFile(entry.path()), "outside the target") << entry.path();
    }
  }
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
                   }},
        // Below the target nothing is followed: a chunk folder, a folder of
        // BDMV or one deeper that is a link or a mount point is refused
        // before anything is written.
        SafetyCase{"ChunkFolderIsALinkToTheSourceStream",
                   [](const Paths& p) {
                     fs::create_directories(Stream(p.target));
                     fs::create_directory_symlink(Stream(p.source), Stream(p.target) / "00001");
                     return Args({"-F", "-r"}, p, p.target);
                   },
                   99, "Folder \"<p>/Share/BDMV/STREAM/00001\" is a link; nothing is written into it", "", NothingWritten},
        SafetyCase{"ChunkFolderIsABindMountOfTheSourceStream",
                   [](const Paths& p) {
                     p.mounts->Bind(Stream(p.source), Stream(p.target) / "00001");
                     return Args({"-F", "-r"}, p, p.target);
                   },
                   99, "Folder \"<p>/Share/BDMV/STREAM/00001\" is a mount point; nothing is written into it", "",
                   NothingWritten},
        SafetyCase{"TargetStreamIsABindMountOfAnotherFolder",
                   [](const Paths& p) {
                     p.mounts->Bind(p.outside, Stream(p.target));
                     return Args({"-F"}, p, p.target);
                   },
                   3, "", "The target folder \"<p>/Share/BDMV/STREAM\" is a mount point; nothing is written"},
        SafetyCase{"TargetBdmvIsALinkElsewhere",
                   [](const Paths& p) {
                     fs::create_directories(p.target);
                     fs::create_directory_symlink(p.outside, p.target / "BDMV");
                     return Args({}, p, p.target);
                   },
                   3, "", "The target folder \"<p>/Share/BDMV\" is a link; nothing is written", NothingWritten},
        SafetyCase{"BackupFolderOfTheTargetIsALinkTwoLevelsDown",
                   [](const Paths& p) {
                     fs::create_directories(p.target / "BDMV/BACKUP");
                     fs::create_directory_symlink(p.outside, p.target / "BDMV/BACKUP/CLIPINF");
                     return Args({}, p, p.target);
                   },
                   99, "Folder \"<p>/Share/BDMV/BACKUP/CLIPINF\" is a link; nothing is written into it", ""},
        SafetyCase{"DefaultTargetHoldsABindMountOfTheSourceStream",
                   [](const Paths& p) {
                     p.mounts->Bind(Stream(p.source), p.source / "Sarvo - Disc/old/STREAM");
                     return Args({"-F", "-r"}, p, {});
                   },
                   3, "",
                   "The default target folder \"<p>/Disc/Sarvo - Disc\" holds the mount point "
                   "\"<p>/Disc/Sarvo - Disc/old/STREAM\"; nothing is removed"},
        SafetyCase{"DefaultTargetBackupIsMountedFromElsewhere",
                   [](const Paths& p) {
                     p.mounts->Bind(p.outside, p.source / "Sarvo - Disc/BDMV/BACKUP");
                     return Args({}, p, {});
                   },
                   3, "", "holds the mount point \"<p>/Disc/Sarvo - Disc/BDMV/BACKUP\""},
        SafetyCase{"RestoreOfAFolderWhoseChunkFolderIsAMountPoint",
                   [](const Paths& p) {
                     EXPECT_EQ(RunFaulted(Args({"-r"}, p, p.target), {}).exitCode, 0);
                     p.mounts->Bind(p.outside, Stream(p.target) / "00009");
                     return std::vector<std::string>{"-R", p.target.string()};
                   },
                   99, "Folder \"<p>/Share/BDMV/STREAM/00009\" is a mount point; nothing is written into it", ""},
        // Links in the source: what they lead to inside the disc is copied;
        // outside it nothing is read, at any depth.
        SafetyCase{"NavigationFileLinkedOutsideTheDisc",
                   [](const Paths& p) {
                     fs::remove(p.source / "BDMV/CLIPINF/00002.clpi");
                     fs::create_symlink(p.outside / "keep.m2ts", p.source / "BDMV/CLIPINF/00002.clpi");
                     return Args({}, p, p.target);
                   },
                   99, "Link \"<p>/Disc/BDMV/CLIPINF/00002.clpi\" leads outside the disc", "", NoOutsideBytes},
        SafetyCase{"OptionalFolderLinkedOutsideTheDisc",
                   [](const Paths& p) {
                     fs::create_directory_symlink(p.outside, p.source / "BDMV/AUXDATA");
                     return Args({"-f"}, p, p.target);
                   },
                   99, "Link \"<p>/Disc/BDMV/AUXDATA\" leads outside the disc", "", NoOutsideBytes},
        SafetyCase{"DeepFolderLinkedOutsideTheDisc",
                   [](const Paths& p) {
                     fs::create_directories(p.source / "BDMV/BACKUP/deeper/still");
                     fs::create_directory_symlink(p.outside, p.source / "BDMV/BACKUP/deeper/still/away");
                     return Args({}, p, p.target);
                   },
                   99, "Link \"<p>/Disc/BDMV/BACKUP/deeper/still/away\" leads outside the disc", "", NoOutsideBytes},
        SafetyCase{"ClipLinkedOutsideTheDisc",
                   [](const Paths& p) {
                     fs::create_symlink(p.outside / "keep.m2ts", Stream(p.source) / "00007.m2ts");
                     return Args({"-m", "00007"}, p, p.target);
                   },
                   99, "Link \"<p>/Disc/BDMV/STREAM/00007.m2ts\" leads outside the disc", "", NoOutsideBytes},
        SafetyCase{"LinksInsideTheDiscAreCopiedAsWhatTheyLeadTo",
                   [](const Paths& p) {
                     fs::remove(p.source / "BDMV/CLIPINF/00002.clpi");
                     fs::create_symlink("00001.clpi", p.source / "BDMV/CLIPINF/00002.clpi");
                     fs::create_directory_symlink(p.source / "BDMV/PLAYLIST", p.source / "BDMV/BACKUP/lists");
                     return Args({"-F"}, p, p.target);
                   },
                   0, "", "",
                   [](const Paths& p) {
                     EXPECT_TRUE(SameBytes(p.target / "BDMV/CLIPINF/00002.clpi", p.source / "BDMV/CLIPINF/00001.clpi"));
                     EXPECT_FALSE(fs::is_symlink(p.target / "BDMV/BACKUP/lists"));
                     EXPECT_TRUE(SameBytes(p.target / "BDMV/BACKUP/lists/00000.mpls", p.source / "BDMV/PLAYLIST/00000.mpls"));
                     EXPECT_TRUE(HoldsClipBytes(Stream(p.target) / "00001.m2ts", "00001", 0, 3'000'000));
                     EXPECT_TRUE(HoldsClipBytes(Stream(p.target) / "00002.m2ts", "00002", 0, Chunk));
                   }},
        SafetyCase{"FolderLinkBackToAFolderItLiesIn",
                   [](const Paths& p) {
                     fs::create_directory_symlink(p.source / "BDMV", p.source / "BDMV/BACKUP/loop");
                     return Args({}, p, p.target);
                   },
                   99, "Folder \"<p>/Disc/BDMV/BACKUP/loop\" leads back to a folder it lies in", ""},
        // Two clips whose names differ only in case would share a chunk folder.
        SafetyCase{"ClipsWhoseNamesDifferOnlyInCase",
                   [](const Paths& p) {
                     fs::copy_file(Stream(p.source) / "00002.m2ts", Stream(p.source) / "00001.M2TS");
                     return Args({"-F", "-r"}, p, p.target);
                   },
                   99, "Clips \"00001.M2TS\" and \"00001.m2ts\" differ only in case", "", NothingWritten},
        // What cannot be read is a failure, never a gap in the copy.
        SafetyCase{"NavigationFileThatCannotBeRead",
                   [](const Paths& p) {
                     fs::permissions(p.source / "BDMV/index.bdmv", fs::perms::owner_read);
                     return Args({}, p, p.target);
                   },
                   99, "Unable to open file \"<p>/Disc/BDMV/index.bdmv\"", "Permission denied", {}, true},
        SafetyCase{"BackupFolderThatCannotBeRead",
                   [](const Paths& p) {
                     fs::permissions(p.source / "BDMV/BACKUP", fs::perms::owner_all);
                     return Args({}, p, p.target);
                   },
                   99, "Unable to read folder \"<p>/Disc/BDMV/BACKUP\"", "Permission denied", {}, true},
        SafetyCase{"ClipInfoFolderWhoseEntriesCannotBeLookedAt",
                   [](const Paths& p) {
                     fs::permissions(p.source / "BDMV/CLIPINF", fs::perms(0744));
                     return Args({}, p, p.target);
                   },
                   // Which of the two clip infos comes first is the folder's order.
                   99, "", "Unable to open file \"<p>/Disc/BDMV/CLIPINF/0000", {}, true},
        SafetyCase{"StreamFolderThatCannotBeListed",
                   [](const Paths& p) {
                     fs::permissions(Stream(p.source), fs::perms(0711));
                     return Args({"-F", "-r"}, p, p.target);
                   },
                   99, "Unable to read folder \"<p>/Disc/BDMV/STREAM\"", "Permission denied",
                   [](const Paths& p) { EXPECT_FALSE(fs::exists(Stream(p.target) / "restore.disc")); }, true},
        SafetyCase{"FolderInPlaceOfANavigationFile",
                   [](const Paths& p) {
                     fs::remove(p.source / "BDMV/MovieObject.bdmv");
                     fs::create_directory(p.source / "BDMV/MovieObject.bdmv");
                     return Args({}, p, p.target);
                   },
                   99, "Unable to open file \"<p>/Disc/BDMV/MovieObject.bdmv\"", "it is a folder"},
        SafetyCase{"DeviceInPlaceOfANavigationFile",
                   [](const Paths& p) {
                     fs::remove(p.source / "BDMV/PLAYLIST/00000.mpls");
                     EXPECT_EQ(::mknod((p.source / "BDMV/PLAYLIST/00000.mpls").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
                     return Args({"-m", "00001"}, p, p.target);
                   },
                   99, "Unable to open file \"<p>/Disc/BDMV/PLAYLIST/00000.mpls\"", "it is not a plain file"},
        // A refused target says why, naming it with the system's reason.
        SafetyCase{"TargetOnAReadOnlyMount",
                   [](const Paths& p) {
                     fs::create_directories(p.dir / "empty");
                     p.mounts->Bind(p.dir / "empty", p.dir / "ro", true);
                     return Args({}, p, p.dir / "ro/Share");
                   },
                   3, "", "The target folder \"<p>/ro/Share\" cannot be made: Read-only file system"},
        // An existing target on a read-only mount: the folder that could not be
        // made is named, with the system's reason, not a later failure's.
        SafetyCase{"ExistingTargetOnAReadOnlyMount",
                   [](const Paths& p) {
                     fs::create_directories(p.dir / "empty");
                     p.mounts->Bind(p.dir / "empty", p.dir / "ro", true);
                     return Args({}, p, p.dir / "ro");
                   },
                   99, "Unable to create folder \"<p>/ro/BDMV\"", "Read-only file system"},
        SafetyCase{"TargetIsAFile",
                   [](const Paths& p) {
                     WriteFile(p.target, "a file");
                     return Args({}, p, p.target);
                   },
                   3, "", "The target folder \"<p>/Share\" is not a folder"},
        SafetyCase{"TargetNameTooLong",
                   [](const Paths& p) { return Args({}, p, p.dir / std::string(300, 'x')); }, 3, "",
                   "cannot be made: File name too long"},
        SafetyCase{"TemporaryNameTooLongIsTheOneNamed",
                   [](const Paths& p) {
                     WriteFile(p.source / "BDMV/CLIPINF" / std::string(250, 'c'), "info");
                     return Args({}, p, p.target);
                   },
                   99, "Unable to create file \"<p>/Share/BDMV/CLIPINF/" + std::string(250, 'c') + "\"",
                   std::string(250, 'c') + ".sarvo-partial\": File name too long"}),
    [](const testing::TestParamInfo<SafetyCase>& param) { return std::string(param.param.name); });

// A second run on a target that a run holds ends at once with 3, naming it,
// and leaves nothing in it. The hold is taken here as a run takes it.
TEST(TargetLockTest, ASecondRunOnAHeldTargetEndsWithThree) {
  TempFolder dir;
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
  TempFolder dir;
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
  TempFolder dir;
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
  TempFolder dir;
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
