// What a run notes as changed on the disk, and the flush of it at the end.
#include <gtest/gtest.h>

#include <atomic>

#include "DiskChanges.h"
#include "TempDir.h"
#include "Worker.h"
#include "files.h"

namespace sv {
namespace {

using test::TempDir;
using test::WriteFile;

struct ParentCase {
  const char* path;
  const char* parent;
};

class ParentFolderTest : public testing::TestWithParam<ParentCase> {};

TEST_P(ParentFolderTest, IsTheFolderThatHoldsTheEntry) { EXPECT_EQ(ParentFolder(GetParam().path), GetParam().parent); }

// The cases cover a trailing slash, a doubled one, an entry directly under the root, and relative
// paths, where a bare name lies in ".".
INSTANTIATE_TEST_SUITE_P(Paths, ParentFolderTest,
                         testing::Values(ParentCase{"/srv/Movie/BDMV", "/srv/Movie"},
                                         ParentCase{"/srv/Movie/BDMV/", "/srv/Movie"},
                                         ParentCase{"/srv//Movie", "/srv"},
                                         ParentCase{"/srv", "/"},
                                         ParentCase{"Movie/BDMV", "Movie"},
                                         ParentCase{"Movie", "."}));

TEST(DiskChangesTest, NewFoldersNoteEachFolderThatGainedOne) {
  TempDir dir;
  DiskChanges changes;
  // Three folders are made, and what is noted is the parent of each, deepest first: BDMV gained
  // STREAM, Share gained BDMV, the temporary folder gained Share. STREAM is missing from the list
  // because nothing was put into it yet.
  ASSERT_TRUE(changes.MakeFolders(dir / "Share/BDMV/STREAM"));
  EXPECT_EQ(changes.Folders(), (std::vector<std::string>{dir / "Share/BDMV", dir / "Share", dir.str()}));
  // For a folder that exists, MakeFolders() reports success but MakeFolder() reports false;
  // neither adds a note, as the list below shows.
  EXPECT_TRUE(changes.MakeFolders(dir / "Share/BDMV")) << "exists";
  EXPECT_FALSE(changes.MakeFolder(dir / "Share")) << "exists";
  EXPECT_TRUE(changes.MakeFolder(dir / "Share/BDMV/STREAM/00001"));
  // STREAM was already noted for the folder 00001, so this second entry must not list it again.
  changes.AddEntry(dir / "Share/BDMV/STREAM/00001.m2ts");
  EXPECT_EQ(changes.Folders(), (std::vector<std::string>{dir / "Share/BDMV", dir / "Share", dir.str(),
                                                         dir / "Share/BDMV/STREAM"}))
      << "each folder once";
}

TEST(DiskChangesTest, FlushAllFlushesFilesThenFoldersAndForgetsThem) {
  TempDir dir;
  WriteFile(dir / "BDMV/STREAM/00001.m2ts", "head");
  DiskChanges changes;
  // AddFile() notes the file itself, AddEntry() the folder holding it, so both lists have
  // something to lose in the flush.
  changes.AddFile(dir / "BDMV/STREAM/00001.m2ts");
  changes.AddEntry(dir / "BDMV/STREAM/00001.m2ts");
  const std::atomic<bool> stop{false};
  EXPECT_NO_THROW(changes.FlushAll(stop));
  EXPECT_TRUE(changes.Files().empty());
  EXPECT_TRUE(changes.Folders().empty());
}

// What cannot be flushed is named in the run's error text; a stop ends the
// flush without one.
TEST(DiskChangesTest, WhatCannotBeFlushedIsNamed) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  const std::atomic<bool> going{false}, stopped{true};
  struct Case {
    bool file;
    std::string path;
    std::string message;
  };
  // Besides missing paths, the wrong kind must fail too: a folder noted as a file, and a file
  // noted as a folder.
  for (const auto& c : {Case{true, dir / "gone", "Unable to flush file \"" + (dir / "gone") + "\""},
                        Case{true, dir.str(), "Unable to flush file \"" + dir.str() + "\""},
                        Case{false, dir / "gone", "Unable to flush folder \"" + (dir / "gone") + "\""},
                        Case{false, dir / "file", "Unable to flush folder \"" + (dir / "file") + "\""}}) {
    SCOPED_TRACE(c.message);
    DiskChanges changes;
    c.file ? changes.AddFile(c.path) : changes.AddFolder(c.path);
    // With the stop already set, the same path that fails below must raise no error.
    EXPECT_NO_THROW(changes.FlushAll(stopped));
    // Noted again, so the second flush has the path whether or not the stopped one kept it.
    c.file ? changes.AddFile(c.path) : changes.AddFolder(c.path);
    try {
      changes.FlushAll(going);
      // Reached only when the flush did not throw, which would otherwise let the case pass unseen.
      ADD_FAILURE() << "no error";
    } catch (const WorkerError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sv
