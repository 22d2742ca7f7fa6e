/*
 * Builds small folder trees in a temporary folder and checks which discs FindDiscs reports, in
 * what order, and which folders it hands to the callback as skipped. A disc is a folder with a
 * BDMV entry or a file whose name IsDiscImageName accepts. The search reaches six levels below the
 * given folder and does not look inside a disc it has found.
 */
#include "rules/DiscLibrary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempFolder.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

// An empty PLAYLIST folder is enough, because the search goes by the BDMV entry and not by its
// content. A test can pass another spelling of that entry's name.
void MakeDisc(const fs::path& folder, const std::string& bdmvName = "BDMV") {
  fs::create_directories(folder / bdmvName / "PLAYLIST");
}

TEST(DiscLibraryTest, FindsFoldersAndImagesOnceInPathOrder) {
  TempFolder library;
  const fs::path root = library.path();
  MakeDisc(root / "b disc");
  MakeDisc(root / "A" / "lower", "bdmv");
  MakeDisc(root / "A" / "lower" / "inner");          // inside a disc's folder: not looked for
  WriteFile(root / "A" / "lower" / "also.iso", "x");  // likewise
  WriteFile(root / "A" / "Film.ISO", "x");
  WriteFile(root / "A" / "notes.txt", "x");
  WriteFile(root / "A" / ".iso", "x");                // no name before the ending
  fs::create_directories(root / "A" / "BDMV.iso");    // a folder, not an image
  MakeDisc(root / "1" / "2" / "3" / "4" / "5" / "6");         // six folders down
  MakeDisc(root / "1" / "2" / "3" / "4" / "5" / "6b" / "7");  // seven: too deep
  WriteFile(root / "1" / "2" / "3" / "4" / "5" / "deep.iso", "x");
  WriteFile(root / "1" / "2" / "3" / "4" / "5" / "6b" / "too deep.iso", "x");  // seven
  // Neither of these two links may add an entry to the result. A BDMV entry that is itself a link,
  // made below, still marks its folder as a disc.
  fs::create_directory_symlink(root / "b disc", root / "A" / "link to b");
  fs::create_symlink(root / "A" / "Film.ISO", root / "A" / "link.iso");
  WriteFile(root / "C" / "BDMV is a file" / "BDMV", "x");  // a broken disc, which its report tells of
  fs::create_directories(root / "C" / "BDMV is a link");
  fs::create_directory_symlink(root / "b disc" / "BDMV", root / "C" / "BDMV is a link" / "BDMV");

  const std::string r = library.str();
  // Paths sort by byte value, so capitals come before small letters: "A" and "C" precede "b disc".
  const std::vector<std::string> expected = {
      r + "/1/2/3/4/5/6", r + "/1/2/3/4/5/deep.iso", r + "/A/Film.ISO", r + "/A/lower",
      r + "/C/BDMV is a file", r + "/C/BDMV is a link", r + "/b disc",
  };
  // All three searches below add to this list, so the check at the end covers each of them.
  std::vector<std::string> skippedFolders;
  const auto skipped = [&](const std::string& folder, const std::string&) { skippedFolders.push_back(folder); };
  EXPECT_EQ(FindDiscs({r}, skipped), expected);
  // Given twice, with a trailing separator, or once more below itself: each disc once.
  EXPECT_EQ(FindDiscs({r + "/", r, r + "/A"}, skipped), expected);
  // One folder by several names: each disc once, by the first of its names.
  EXPECT_EQ(FindDiscs({r + "/A", r + "//A", r + "/./A", r + "/C/../A"}, skipped),
            (std::vector<std::string>{r + "/A/Film.ISO", r + "/A/lower"}));
  EXPECT_TRUE(skippedFolders.empty());
}

// The missing path adds nothing and does not stop the other two from being found.
TEST(DiscLibraryTest, AGivenDiscOrImageIsItselfAndMissingFoldersAreLeftToTheCaller) {
  TempFolder library;
  MakeDisc(library.path() / "Disc");
  WriteFile(library.path() / "One.iso", "x");
  EXPECT_EQ(FindDiscs({library / "Disc", library / "One.iso", library / "missing"}, {}),
            (std::vector<std::string>{library / "Disc", library / "One.iso"}));
}

TEST(DiscLibraryTest, AnUnreadableFolderIsSkippedWithItsReason) {
  // Permission bits do not hold root back, so mode 0 would leave the folder readable and nothing
  // would be skipped.
  if (geteuid() == 0) GTEST_SKIP() << "every folder is readable for root";
  TempFolder library;
  MakeDisc(library.path() / "Open" / "Disc");
  fs::create_directories(library.path() / "Closed" / "Disc" / "BDMV");
  ASSERT_EQ(chmod((library / "Closed").c_str(), 0), 0);
  std::vector<std::pair<std::string, std::string>> skippedFolders;
  const auto found = FindDiscs({library.str()}, [&](const std::string& folder, const std::string& reason) {
    skippedFolders.emplace_back(folder, reason);
  });
  // Restored before the expectations, so the folder can be listed and removed again whatever they
  // find.
  chmod((library / "Closed").c_str(), 0755);
  EXPECT_EQ(found, std::vector<std::string>{library / "Open/Disc"});
  ASSERT_EQ(skippedFolders.size(), 1u);
  EXPECT_EQ(skippedFolders[0].first, library / "Closed");
  // The wording of the reason is left open; it only has to be there.
  EXPECT_FALSE(skippedFolders[0].second.empty());
}

TEST(DiscLibraryTest, ImageNames) {
  for (const char* name : {"a.iso", "A.ISO", "x.Iso", "film.2020.iso"}) EXPECT_TRUE(IsDiscImageName(name)) << name;
  // The ending must close the name and have something before it, which rules out "a.iso.part" and
  // ".iso".
  for (const char* name : {".iso", "iso", "a.iso.part", "a.img", "a.isoo", ""}) EXPECT_FALSE(IsDiscImageName(name)) << name;
}

}  // namespace
}  // namespace sv::test
