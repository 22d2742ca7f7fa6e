// What a run notes as changed on the disk, and the flush of it at the end.
#include <gtest/gtest.h>

#include <stop_token>

#include "copy/DiskChanges.h"
#include "support/TempFolder.h"
#include "copy/RunError.h"
#include "platform/FileSystem.h"

namespace sv {
namespace {

using test::TempFolder;
using test::WriteFile;

struct ParentCase {
  const char* path;
  const char* parent;
};

class ParentFolderTest : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentFolderTest, IsTheFolderThatHoldsTheEntry) { EXPECT_EQ(ParentFolder(GetParam().path), GetParam().parent); }

// A trailing or doubled slash does not count as a level of its own, an entry directly under the
// root gives "/", and a bare relative name gives the current folder as ".".
INSTANTIATE_TEST_SUITE_P(Paths, ParentFolderTest,
                         testing::Values(ParentCase{"/srv/Movie/BDMV", "/srv/Movie"},
                                         ParentCase{"/srv/Movie/BDMV/", "/srv/Movie"},
                                         ParentCase{"/srv//Movie", "/srv"},
                                         ParentCase{"/srv", "/"},
                                         ParentCase{"Movie/BDMV", "Movie"},
                                         ParentCase{"Movie", "."}));

TEST(DiskChangesTest, NewFoldersNoteEachFolderThatGainedOne) {
  TempFolder dir;
  DiskChanges changes;
  ASSERT_TRUE(changes.MakeFolders(dir / "Share/BDMV/STREAM"));
  // Three folders were created, and the parent of each is noted, the deepest first. STREAM itself
  // is missing from the list because nothing has been added inside it yet.
  EXPECT_EQ(changes.Folders(), (std::vector<std::string>{dir / "Share/BDMV", dir / "Share", dir.str()}));
  // MakeFolders accepts a folder that is already there, while MakeFolder returns false for it.
  // Neither call may add to the list checked below.
  EXPECT_TRUE(changes.MakeFolders(dir / "Share/BDMV")) << "exists";
  EXPECT_FALSE(changes.MakeFolder(dir / "Share")) << "exists";
  EXPECT_TRUE(changes.MakeFolder(dir / "Share/BDMV/STREAM/00001"));
  // AddEntry notes the folder holding the path, and the file itself need not exist. STREAM was
  // already noted when 00001 was made in it, so it must not appear twice.
  changes.AddEntry(dir / "Share/BDMV/STREAM/00001.m2ts");
  EXPECT_EQ(changes.Folders(), (std::vector<std::string>{dir / "Share/BDMV", dir / "Share", dir.str(),
                                                         dir / "Share/BDMV/STREAM"}))
      << "each folder once";
}

TEST(DiskChangesTest, FlushAllFlushesFilesThenFoldersAndForgetsThem) {
  TempFolder dir;
  WriteFile(dir / "BDMV/STREAM/00001.m2ts", "head");
  DiskChanges changes;
  changes.AddFile(dir / "BDMV/STREAM/00001.m2ts");
  changes.AddEntry(dir / "BDMV/STREAM/00001.m2ts");
  // A default stop_token has no stop source behind it, so stop_requested stays false.
  const std::stop_token stop;  // never stops
  EXPECT_NO_THROW(changes.FlushAll(stop));
  EXPECT_TRUE(changes.Files().empty());
  EXPECT_TRUE(changes.Folders().empty());
}

// What cannot be flushed is named in the run's error text; a stop ends the
// flush without one.
TEST(DiskChangesTest, WhatCannotBeFlushedIsNamed) {
  TempFolder dir;
  WriteFile(dir / "file", "x");
  std::stop_source stopper;
  stopper.request_stop();
  // going is default constructed and can never report a stop; stopped reports one from the start.
  const std::stop_token going, stopped = stopper.get_token();
  struct Case {
    bool file;
    std::string path;
    std::string message;
  };
  // Besides missing paths, the wrong kind counts as a failure too: a folder noted as a file, and a
  // file noted as a folder.
  for (const auto& c : {Case{true, dir / "gone", "Unable to flush file \"" + (dir / "gone") + "\""},
                        Case{true, dir.str(), "Unable to flush file \"" + dir.str() + "\""},
                        Case{false, dir / "gone", "Unable to flush folder \"" + (dir / "gone") + "\""},
                        Case{false, dir / "file", "Unable to flush folder \"" + (dir / "file") + "\""}}) {
    SCOPED_TRACE(c.message);
    DiskChanges changes;
    c.file ? changes.AddFile(c.path) : changes.AddFolder(c.path);
    // The same path that fails below raises nothing here, because the stop ends the flush first.
    EXPECT_NO_THROW(changes.FlushAll(stopped));
    // Noted again so that the next flush has the entry, whatever the stopped one did with its
    // lists.
    c.file ? changes.AddFile(c.path) : changes.AddFolder(c.path);
    try {
      changes.FlushAll(going);
      ADD_FAILURE() << "no error";
    } catch (const RunError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// Files written under a temporary name take their own only after the flush,
// all of them together; a rename that fails removes the file, and fails the
// run only where the file is required.
TEST(DiskChangesTest, WaitingFilesTakeTheirNamesTogether) {
  TempFolder dir;
  std::stop_source stopper;
  stopper.request_stop();
  const std::stop_token going, stopped = stopper.get_token();
  struct Case {
    const char* name;
    bool flushAll;  // FlushAll (with `stop`) instead of PlaceAll
    bool stop;
  };
  // The first two cases must end alike, since FlushAll also places the waiting files; the third
  // shows that a stop prevents this.
  for (const auto& c : {Case{"PlaceAll", false, false}, Case{"FlushAll", true, false},
                        Case{"FlushAllStopped", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / c.name;
    // The index has an older file under its final name, which the rename must replace; the
    // playlist has none, which covers the plain case.
    WriteFile(folder + "/index.bdmv", "old");
    WriteFile(folder + "/index.bdmv.sarvo-partial", "new index");
    WriteFile(folder + "/PLAYLIST/00000.mpls.sarvo-partial", "playlist");
    DiskChanges changes;
    // The first flag marks the file as required: failing to place it raises a RunError, while a
    // file without the flag is given up quietly.
    changes.AddPlacement(folder + "/index.bdmv.sarvo-partial", folder + "/index.bdmv", true, true);
    changes.AddPlacement(folder + "/PLAYLIST/00000.mpls.sarvo-partial", folder + "/PLAYLIST/00000.mpls", false,
                         false);
    EXPECT_EQ(changes.Waiting().size(), 2u);
    EXPECT_EQ(test::ReadFile(folder + "/index.bdmv"), "old") << "nothing renamed before the flush";
    if (c.flushAll)
      changes.FlushAll(c.stop ? stopped : going);
    else
      changes.PlaceAll();
    // The waiting list is emptied after a stopped flush as well, so a later call on the same
    // object would not place these files.
    EXPECT_TRUE(changes.Waiting().empty());
    if (c.stop) {
      EXPECT_EQ(test::ReadFile(folder + "/index.bdmv"), "old") << "a stopped run renames nothing";
      EXPECT_FALSE(FileExists(folder + "/PLAYLIST/00000.mpls"));
      continue;
    }
    EXPECT_EQ(test::ReadFile(folder + "/index.bdmv"), "new index");
    EXPECT_EQ(test::ReadFile(folder + "/PLAYLIST/00000.mpls"), "playlist");
    EXPECT_FALSE(FileExists(folder + "/index.bdmv.sarvo-partial"));
    EXPECT_FALSE(FileExists(folder + "/PLAYLIST/00000.mpls.sarvo-partial"));
  }

  // A name that is taken by a folder cannot be had.
  WriteFile(dir / "STREAM/restore.disc.sarvo-partial", "1\r\n");
  // Writing a file below the final name makes that name a folder, and a file cannot be renamed
  // over a folder.
  WriteFile(dir / "STREAM/restore.disc/blocker", "");
  WriteFile(dir / "STREAM/00000.clpi.sarvo-partial", "clip info");
  WriteFile(dir / "STREAM/00000.clpi/blocker", "");
  DiskChanges changes;
  changes.AddPlacement(dir / "STREAM/00000.clpi.sarvo-partial", dir / "STREAM/00000.clpi", false, false);
  EXPECT_NO_THROW(changes.PlaceAll());
  EXPECT_FALSE(FileExists(dir / "STREAM/00000.clpi.sarvo-partial")) << "removed, the run goes on";
  // The same obstacle as before, but for a required file, so the flush must raise an error. The
  // text gives the final name and not the temporary one.
  changes.AddPlacement(dir / "STREAM/restore.disc.sarvo-partial", dir / "STREAM/restore.disc", true, true);
  try {
    changes.FlushAll(going);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.what(), "Unable to create file \"" + (dir / "STREAM/restore.disc") + "\"");
  }
}

// Where a whole file system is flushed at once, what is no longer the file
// or folder that was noted is still flushed on its own, and named when that
// fails; a waiting file that cannot be flushed gives its own name and is
// removed.
TEST(DiskChangesTest, AFlushOfTheWholeFileSystemStillNamesWhatIsGone) {
  TempFolder dir;
  const std::stop_token going;  // never stops
  WriteFile(dir / "BDMV/STREAM/00001.m2ts", "head");
  DiskChanges changes;
  changes.AddFile(dir / "BDMV/STREAM/00001.m2ts");
  changes.AddEntry(dir / "BDMV/STREAM/00001.m2ts");
#ifdef __linux__
  // Both calls above concern the same file system, so it is counted once.
  EXPECT_EQ(changes.HeldFileSystems(), 1u) << "one file system, held from the first entry on";
#endif
  // Deleted only after it was noted. Flushing the whole file system would succeed without it, so
  // the loss shows only if the noted path itself is checked.
  ASSERT_TRUE(DeleteFileAt(dir / "BDMV/STREAM/00001.m2ts"));
  try {
    changes.FlushAll(going);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.what(), "Unable to flush file \"" + (dir / "BDMV/STREAM/00001.m2ts") + "\"");
  }

  // The same object is used on after the error. The folder is named below only if the failed flush
  // did not leave the missing file to be reported first.
  changes.AddFolder(dir / "BDMV/STREAM");
  ASSERT_TRUE(RemoveFolder(dir / "BDMV/STREAM"));
  // The path exists again but is now a file, so a check for mere existence would not notice the
  // change.
  WriteFile(dir / "BDMV/STREAM", "a file now");
  try {
    changes.FlushAll(going);
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.what(), "Unable to flush folder \"" + (dir / "BDMV/STREAM") + "\"");
  }

  WriteFile(dir / "BDMV/index.bdmv.sarvo-partial", "index");
  changes.AddPlacement(dir / "BDMV/index.bdmv.sarvo-partial", dir / "BDMV/index.bdmv", true, false);
  ASSERT_TRUE(DeleteFileAt(dir / "BDMV/index.bdmv.sarvo-partial"));
  // The temporary name now belongs to a folder, which a rename could still move to the final name.
  // The flush has to fail first, and the last check makes sure that nothing arrived there.
  WriteFile(dir / "BDMV/index.bdmv.sarvo-partial/inside", "");  // a folder where the file was
  try {
    changes.PlaceAll();
    ADD_FAILURE() << "no error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.what(), "Unable to flush file \"" + (dir / "BDMV/index.bdmv") + "\"");
  }
  EXPECT_FALSE(PathExists(dir / "BDMV/index.bdmv")) << "renamed unflushed";
}

}  // namespace
}  // namespace sv
