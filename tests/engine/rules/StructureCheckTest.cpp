// The structure check of a source folder or file.
#include "rules/StructureCheck.h"

#include <gtest/gtest.h>

#include "support/DiscFixture.h"

namespace sv::test {
namespace {

// A source layout and the verdict expected for it. Code 0 accepts the source, 1 means it does not
// exist, and 2 means a required folder is missing or is a file.
struct StructureCase {
  const char* name;
  std::vector<const char*> folders;  // made below the source
  std::vector<const char*> files;    // made below the source (folders on the way too)
  bool restore;
  std::int32_t code;
  std::string reason;  // "<source>" stands for the source's path
};

class StructureCheckTest : public testing::TestWithParam<StructureCase> {};

TEST_P(StructureCheckTest, CodeAndReason) {
  const StructureCase& c = GetParam();
  TempFolder dir;
  // The source is a subfolder that is not created here, so a case without folders and files leaves
  // it missing.
  const std::string source = dir / "Disc";
  for (const char* folder : c.folders) fs::create_directories(fs::path(source) / folder);
  for (const char* file : c.files) WriteFile(fs::path(source) / file, "x");
  SourceTree tree;
  const StructureCheck check = CheckDiscStructure(tree, source, c.restore);
  std::string reason = c.reason;
  if (const auto at = reason.find("<source>"); at != std::string::npos) reason.replace(at, 8, source);
  // Reasons with code 2 name paths inside the disc, written with '/' in the cases but reported
  // with the platform's separator. Code 1 reasons hold the source path itself, which must stay as
  // it is.
  for (char& ch : reason)
    if (ch == '/' && c.code == 2) ch = PathSeparator;
  EXPECT_EQ(check.code, c.code);
  EXPECT_EQ(check.reason, reason);
}

// The folder "." in NoBdmv creates the source itself and nothing in it, which sets that case apart
// from Missing. The cases for the three subfolders supply the other two, so the reason can name
// just the one at fault.
INSTANTIATE_TEST_SUITE_P(
    Folders, StructureCheckTest,
    testing::Values(
        StructureCase{"Missing", {}, {}, false, 1, "\"<source>\" does not exist"},
        StructureCase{"NoBdmv", {"."}, {}, false, 2, "BDMV is missing"},
        StructureCase{"BdmvIsAFile", {}, {"BDMV"}, false, 2, "BDMV is not a folder"},
        StructureCase{"NoClipinf", {"BDMV/PLAYLIST", "BDMV/STREAM"}, {}, false, 2, "BDMV/CLIPINF is missing"},
        StructureCase{"ClipinfIsAFile", {"BDMV/PLAYLIST", "BDMV/STREAM"}, {"BDMV/CLIPINF"}, false, 2,
                      "BDMV/CLIPINF is not a folder"},
        StructureCase{"NoPlaylist", {"BDMV/CLIPINF", "BDMV/STREAM"}, {}, false, 2, "BDMV/PLAYLIST is missing"},
        StructureCase{"NoStream", {"BDMV/CLIPINF", "BDMV/PLAYLIST"}, {}, false, 2, "BDMV/STREAM is missing"},
        StructureCase{"StreamIsAFile", {"BDMV/CLIPINF", "BDMV/PLAYLIST"}, {"BDMV/STREAM"}, true, 2,
                      "BDMV/STREAM is not a folder"},
        // The navigation files are not required.
        StructureCase{"NoIndexNorMovieObject", {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"}, {}, false, 0, ""},
        StructureCase{"RestoreOfAFolder", {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM"}, {}, true, 0, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The .iso name is not enough to pass: the contents are 100,000 equal letters, and the result is
// code 1, as for a missing source, not the code 2 of an incomplete structure.
TEST(StructureCheckFileTest, AFileThatIsNoImage) {
  TempFolder dir;
  WriteFile(dir / "notes.iso", std::string(100'000, 'n'));
  SourceTree tree;
  const StructureCheck check = CheckDiscStructure(tree, dir / "notes.iso", false);
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.reason, "\"" + (dir / "notes.iso") + "\" is a file that holds no disc image");
}

}  // namespace
}  // namespace sv::test
