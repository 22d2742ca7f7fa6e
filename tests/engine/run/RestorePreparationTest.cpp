// The restore preparation: a stopped one writes no restore.disc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/RestorePreparation.h"
#include "run/Worker.h"
#include "support/TempFolder.h"

namespace sv {
namespace {

using test::TempFolder;

TEST(RestorePreparationTest, StopLeavesNoRestoreFile) {
  TempFolder dir;
  CopyFolders folders;
  folders.sourceStream = dir / "in";
  folders.targetStream = dir / "out";
  std::filesystem::create_directories(folders.targetStream);
  test::WriteFile(dir / "in/00001.m2ts", std::string(1000, 'a'));
  test::WriteFile(dir / "in/00002.m2ts", std::string(1000, 'b'));
  Worker worker(RunChoice{});
  worker.RequestStop();
  RestorePreparation(worker.Context()).Prepare(folders, {"00001.m2ts", "00002.m2ts"});
  EXPECT_FALSE(std::filesystem::exists(dir / "out/restore.disc"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/00001.m2ts"));   // the clip in hand was started
  EXPECT_FALSE(std::filesystem::exists(dir / "out/00002.m2ts"));  // no later clip
}

// An earlier SSIF list goes before any chunk changes, whether or not the new
// run has SSIF files: it would speak for another run's chunks. SSIF files up
// to the threshold are copied whole and the new list names none.
TEST(RestorePreparationTest, SsifListOfAnEarlierRunIsReplaced) {
  for (const bool withSsif : {true, false}) {
    TempFolder dir;
    CopyFolders folders;
    folders.sourceStream = dir / "in";
    folders.targetStream = dir / "out";
    test::WriteFile(dir / "in/00001.m2ts", std::string(1000, 'a'));
    test::WriteFile(dir / "in/SSIF/00001.ssif", std::string(1500, 's'));
    test::WriteFile(dir / "out/SSIF/restore.disc", "90000001\r\n00001 2 90000001\r\n");
    Worker worker(RunChoice{});
    const std::vector<std::string> ssif = withSsif ? std::vector<std::string>{"00001.ssif"} : std::vector<std::string>{};
    RestorePreparation(worker.Context()).Prepare(folders, {"00001.m2ts"}, ssif);
    worker.Context().Changes().PlaceAll();
    EXPECT_EQ(test::ReadFile(dir / "out/restore.disc"), "0\r\n");
    if (withSsif) {
      EXPECT_EQ(test::ReadFile(dir / "out/SSIF/restore.disc"), "0\r\n");
      EXPECT_EQ(test::ReadFile(dir / "out/SSIF/00001.ssif"), std::string(1500, 's'));
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "out/SSIF/restore.disc"));
      EXPECT_FALSE(std::filesystem::exists(dir / "out/SSIF/00001.ssif"));
    }
  }
}

}  // namespace
}  // namespace sv
