// The structure copy's result: copied, kept (equal or not), skipped or
// failed, for single files and for folder trees; and its bytes on each copy
// path.
#include "copy/StructureCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "copy/ChunkCopy.h"
#include "support/CopyPathCase.h"
#include "support/TempFolder.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;
using Outcome = FileCopy::Outcome;

// Each row is run through one CopySourceFile call. The outcome, differs and error fields are
// checked against the FileCopy it returns, while after is checked on the disk, and only once
// PlaceAll has run. A new row therefore has to state both what is reported and what is left in
// place.
struct FileCase {
  const char* name;
  std::function<void(const TempFolder&)> setUp;  // the source is dir/"in", the target dir/"out/file"
  bool replaceExisting;
  Outcome outcome;
  // Set only where a target was kept although its bytes are not the source's; the Copied, Skipped
  // and Failed rows all expect false.
  bool differs;
  std::string error;  // "<d>" stands for the folder
  std::string after;  // what the target holds once placed; "-" for nothing
};

// One fixture per row; INSTANTIATE_TEST_SUITE_P below supplies the rows and names each test after
// the row's name field.
class CopyResultTest : public testing::TestWithParam<FileCase> {};

TEST_P(CopyResultTest, SaysWhatBecameOfTheFile) {
  const FileCase& c = GetParam();
  TempFolder dir;
  c.setUp(dir);
  DiskChanges changes;
  const FileCopy copy = CopySourceFile(SourceTree(), dir / "in", dir / "out/file", c.replaceExisting, true, changes,
                                         CopyPath::Auto);
  EXPECT_EQ(copy.outcome, c.outcome);
  EXPECT_EQ(copy.differs, c.differs);
  std::string error = c.error;
  // The temporary folder's path is known only at run time, so rows write <d> for it. The 3 is the
  // length of that marker. Only the first occurrence is replaced, so an expected message can name
  // the folder once.
  if (const auto at = error.find("<d>"); at != std::string::npos) error.replace(at, 3, dir.str());
  EXPECT_EQ(copy.error, error);
  // PlaceAll runs for failed and kept rows too. Their after check then also proves that nothing
  // was recorded that would replace the old target, as in KeptDiffering, which must still hold
  // "old!".
  changes.PlaceAll();
  // The dash is a marker because an empty string already has a meaning here: it would expect a
  // target that exists and is empty.
  if (c.after == "-")
    EXPECT_FALSE(fs::exists(dir / "out/file"));
  else
    EXPECT_EQ(ReadFile(dir / "out/file"), c.after);
  // This asks for a regular file and not for mere existence, because the TargetNameIsAFolder row
  // creates a folder under this very name and it is still there afterwards.
  EXPECT_FALSE(fs::is_regular_file(dir / "out/file.sarvo-partial"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CopyResultTest,
    testing::Values(
        FileCase{"Copied", [](const TempFolder& d) { WriteFile(d / "in", "new"); }, false, Outcome::Copied, false, "",
                 "new"},
        FileCase{"Replaced",
                 [](const TempFolder& d) {
                   WriteFile(d / "in", "new");
                   WriteFile(d / "out/file", "old bytes");
                 },
                 true, Outcome::Copied, false, "", "new"},
        FileCase{"KeptEqual",
                 [](const TempFolder& d) {
                   WriteFile(d / "in", "same");
                   WriteFile(d / "out/file", "same");
                 },
                 false, Outcome::Kept, false, "", "same"},
        FileCase{"KeptDiffering",
                 [](const TempFolder& d) {
                   // Both contents are four bytes long, so comparing sizes alone would call them
                   // equal; differs can only come out true if the bytes are compared.
                   WriteFile(d / "in", "new!");
                   WriteFile(d / "out/file", "old!");
                 },
                 false, Outcome::Kept, true, "", "old!"},
        FileCase{"SourceMissing", [](const TempFolder&) {}, false, Outcome::Skipped, false, "", "-"},
        FileCase{"TargetFolderIsAFile",
                 [](const TempFolder& d) {
                   WriteFile(d / "in", "new");
                   // A regular file takes the place of the parent folder, so the folder cannot be
                   // created. The later existence check on out/file gives false without throwing,
                   // since a path that leads through a file counts as not found.
                   WriteFile(d / "out", "a file where the folder belongs");
                 },
                 false, Outcome::Failed, false, "Unable to create folder \"<d>/out\"", "-"},
        FileCase{"TargetNameIsAFolder",
                 [](const TempFolder& d) {
                   WriteFile(d / "in", "new");
                   // The folder occupies the name the partial copy would be written under. The
                   // expected message still names the final target, out/file, and not the partial
                   // name.
                   fs::create_directories(d / "out/file.sarvo-partial");
                 },
                 true, Outcome::Failed, false, "Unable to create file \"<d>/out/file\"", "-"}),
    [](const testing::TestParamInfo<FileCase>& param) { return std::string(param.param.name); });

TEST(TreeCopyTest, KeepsReportsAndStopsAtTheFirstFailure) {
  TempFolder dir;
  WriteFile(dir / "in/a.mpls", "a");
  WriteFile(dir / "in/b.mpls", "b");
  WriteFile(dir / "in/sub/c.clpi", "c");
  // Only b.mpls is already in the target, with other bytes, so the one tree holds a file to keep
  // beside two to copy.
  WriteFile(dir / "out/b.mpls", "other disc's b");
  DiskChanges changes;
  TreeCopy copy = CopySourceTree(SourceTree(), dir / "in", dir / "out", changes, CopyPath::Auto);
  changes.PlaceAll();
  EXPECT_FALSE(copy.Failed());
  // A kept file that differs is reported by its full target path and does not make the tree copy
  // fail.
  EXPECT_EQ(copy.keptDiffering, std::vector<std::string>{dir / "out/b.mpls"});
  EXPECT_EQ(ReadFile(dir / "out/a.mpls"), "a");
  EXPECT_EQ(ReadFile(dir / "out/sub/c.clpi"), "c");

  // A subfolder of the target that is a file: the copy of its files fails.
  TempFolder other;
  WriteFile(other / "in/sub/c.clpi", "c");
  WriteFile(other / "out/sub", "a file");
  DiskChanges moreChanges;
  copy = CopySourceTree(SourceTree(), other / "in", other / "out", moreChanges, CopyPath::Auto);
  EXPECT_TRUE(copy.Failed());
  // The error names the subfolder that could not be made, not the file c.clpi that was to go into
  // it.
  EXPECT_EQ(copy.failure.error, "Unable to create folder \"" + (other / "out/sub") + "\"");
}

TEST(TreeCopyTest, ATargetInsideTheSourceIsNotCopiedIntoItself) {
  TempFolder dir;
  WriteFile(dir / "in/a.mpls", "a");
  fs::create_directories(dir / "in/target");
  // The link leads back to the source folder, so link/target/PLAYLIST is really
  // in/target/PLAYLIST, although its text does not start with the source's path.
  fs::create_directory_symlink(dir / "in", dir / "link");
  DiskChanges changes;
  // Spelled through a link: only the identity tells that it lies inside.
  const TreeCopy copy = CopySourceTree(SourceTree(), dir / "in", dir / "link/target/PLAYLIST", changes, CopyPath::Auto);
  EXPECT_FALSE(copy.Failed());
  EXPECT_FALSE(fs::exists(dir / "in/target/PLAYLIST"));
  // PlaceAll is not called here, so the missing folder alone would prove little; the empty waiting
  // list shows that no copy is pending either.
  EXPECT_TRUE(changes.Waiting().empty());
}

// The base class gives each test its copy path through path(), its file names through at(), and
// shares(), which tells whether copies on this path and place are expected to share storage.
class StructureCopyPathTest : public CopyPathCase {};

// The structure copy takes the same paths for whole files, as it is given
// them.
TEST_P(StructureCopyPathTest, WholeFilesAreTheSourceBytes) {
  // The sizes run from an empty file to three whole blocks with a 17-byte tail, so both a copy
  // without data and one that ends inside a block are covered.
  for (const std::size_t size : {std::size_t{0}, std::size_t{66}, std::size_t{8'192}, 3 * BlockSize + 17}) {
    const std::string bytes = Pattern(size, 17 + size);
    const std::string name = "file" + std::to_string(size);
    WriteFile(at(name), bytes);
    DiskChanges changes;
    ASSERT_EQ(CopySourceFile(SourceTree(), at(name), at("copies/" + name), false, true, changes, path()).outcome,
              FileCopy::Outcome::Copied)
        << size;
    changes.PlaceAll();
    EXPECT_TRUE(SameBytes(ReadFile(at("copies/" + name)), bytes)) << size << " bytes";
    const std::uint64_t shared = SharedBytes(at("copies/" + name));
    if (!shares()) {
      EXPECT_EQ(shared, 0u) << size << " bytes";
    } else if (size > 0) {
      // At least the file's size is asked for, not exactly it, so that a count rounded up to whole
      // file system blocks passes too. An empty file has no bytes to share and is left out.
      EXPECT_GE(shared, size) << size << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, StructureCopyPathTest, test::EachCopyPathAndPlace(), test::CopyPathCaseName);

}  // namespace
}  // namespace sv::test
