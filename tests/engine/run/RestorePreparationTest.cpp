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

}  // namespace
}  // namespace sv
