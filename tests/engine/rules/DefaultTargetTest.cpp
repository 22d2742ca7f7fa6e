/*
 * Covers two rules about a copy's target: the folder derived from the source's path, and the
 * message given when a target is really the source. The first is checked on paths that need not
 * exist. The second needs real folders and a link, since one folder can go by several names.
 */
#include "rules/DefaultTarget.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/CopiedFolders.h"
#include "support/TempFolder.h"

#include "platform/FileSystem.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

const std::string Sep(1, PathSeparator);

// A folder keeps its whole name, so Movie.v2 stays as it is, while an image loses only its last
// ending: a.b.iso gives a.b. An image without a parent folder gets a target without one, and
// D:Disc.iso keeps its drive prefix.
TEST(DefaultTargetTest, InsideAFolderBesideAnImage) {
  struct Case {
    std::string source;
    bool image;
    std::string target;
  };
  const Case cases[] = {
      {"/discs/Movie", false, "/discs/Movie" + Sep + "Sarvo - Movie"},
      {"/discs/Movie.v2", false, "/discs/Movie.v2" + Sep + "Sarvo - Movie"},
      {"/discs/My Disc.iso", true, "/discs" + Sep + "Sarvo - My Disc"},
      {"/discs/a.b.iso", true, "/discs" + Sep + "Sarvo - a.b"},
      {"Disc.iso", true, "Sarvo - Disc"},
      {"D:Disc.iso", true, "D:Sarvo - Disc"},
      {"Movie", false, "Movie" + Sep + "Sarvo - Movie"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultTargetFolder(c.source, c.image), c.target) << c.source;
}

// A target that is the source, by its name or another, or whose BDMV folder
// is the source's (a link), would be written into the source.
TEST(TargetSourceProblemTest, TheSourceByAnyNameAndItsFolders) {
  TempFolder dir;
  const fs::path source = dir / "Disc";
  fs::create_directories(source / "BDMV" / "STREAM");
  fs::create_directories(dir / "Share");
  fs::create_directories(dir / "Linked");
  std::error_code noLinks;  // a system without them leaves that case out
  fs::create_directory_symlink(source / "BDMV", fs::path(dir / "Linked") / "BDMV", noLinks);
  const std::string s = source.string();
  EXPECT_EQ(TargetSourceProblem(s, s),
            "The target folder \"" + s + "\" is the source folder \"" + s + "\"; nothing is written");
  // The same folder spelled differently; the message quotes the target as it was given.
  const std::string spelled = (source / ".").string();
  EXPECT_EQ(TargetSourceProblem(s, spelled),
            "The target folder \"" + spelled + "\" is the source folder \"" + s + "\"; nothing is written");
  // Linked itself is a separate folder, so the clash only shows when the BDMV folders below both
  // are compared, and the message names those two.
  const std::string linked = dir / "Linked";
  if (!noLinks)
    EXPECT_EQ(TargetSourceProblem(s, linked), "The target folder \"" + FolderBelow(linked, "BDMV") +
                                                  "\" is the source folder \"" + FolderBelow(s, "BDMV") +
                                                  "\"; nothing is written");
  EXPECT_EQ(TargetSourceProblem(s, dir / "Share"), "");
  EXPECT_EQ(TargetSourceProblem(s, dir / "Missing"), "");
}

}  // namespace
}  // namespace sv::test
