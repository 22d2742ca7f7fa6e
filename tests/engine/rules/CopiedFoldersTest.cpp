#include "rules/CopiedFolders.h"

#include <gtest/gtest.h>

#include <string_view>

namespace sv {
namespace {

// A front-end sums what a copy wrote below CopyTopFolders: every folder a
// copy takes lies below one of them.
TEST(CopiedFoldersTest, EveryCopiedFolderLiesBelowATopFolder) {
  auto belowATop = [](std::string_view folder) {
    for (const char* top : CopyTopFolders) {
      const std::string_view name = top;
      if (folder == name || (folder.substr(0, name.size()) == name && folder.size() > name.size() &&
                             folder[name.size()] == '/'))
        return true;
    }
    return false;
  };
  for (const char* folder : NavigationFolders) EXPECT_TRUE(belowATop(folder)) << folder;
  for (const char* folder : FullStructureFolders) EXPECT_TRUE(belowATop(folder)) << folder;
}

TEST(CopiedFoldersTest, FolderBelowSpellsThePathForThePlatform) {
  EXPECT_EQ(FolderBelow("Disc", ""), "Disc");
  EXPECT_EQ(FolderBelow("Disc", "BDMV/CLIPINF"), JoinPath(JoinPath("Disc", "BDMV"), "CLIPINF"));
}

}  // namespace
}  // namespace sv
