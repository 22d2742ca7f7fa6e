// A disk that fills up during a share copy, a preparation and a restore. Each
// case runs twice: on a small tmpfs (when the tests may mount one) and under a
// file-size limit, where a write past the limit comes back short just the same.
#include <gtest/gtest.h>

#include <iostream>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

enum class Space { SmallVolume, FileSizeLimit };

class FullDiskTest : public testing::TestWithParam<Space> {
 protected:
  // The folder to write into: on a tmpfs of `volumeBytes`, or in a plain
  // folder with every file limited to `fileBytes`.
  fs::path Place(std::uint64_t volumeBytes, std::uint64_t fileBytes) {
    if (GetParam() == Space::FileSizeLimit) {
      options.fileSizeLimit = fileBytes;
      return dir.path() / "out";
    }
    if (!volume.Mount(dir.path() / "volume", volumeBytes)) return {};
    return dir.path() / "volume";
  }

  // The report keeps its bare text; standard error names the file and the
  // system's reason beside it.
  testing::AssertionResult FailedOnWrite(const FaultResult& result) {
    if (result.exitCode != 99) return testing::AssertionFailure() << "exit " << result.exitCode << ": " << result.output;
    const char* reason = GetParam() == Space::SmallVolume ? "No space left on device" : "File too large";
    const std::string fact = "Stream write error: \"" + dir.path().string();
    if (result.errors.find(fact) == std::string::npos || result.errors.find(reason) == std::string::npos)
      return testing::AssertionFailure() << "no fact with \"" << reason << "\" on standard error: " << result.errors;
    return IsFailureReport(result.output, "Stream write error");
  }

  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  SmallVolume volume;
  FaultOptions options;
};

#define PLACE_OR_SKIP(place)                                    \
  if ((place).empty()) GTEST_SKIP() << "no volume: " << volume.Why()

TEST_P(FullDiskTest, ShareCopyEndsWithWriteErrorAndKeepsTheHeadsSoFar) {
  MakeDisc(source, TwoClipDisc(Chunk + 1000, Chunk + 1000));
  // Room for the navigation files and one and a half heads; or files of 10 MB.
  const fs::path place = Place(32'000'000, 10'000'000);
  PLACE_OR_SKIP(place);
  const fs::path target = place / "Share";

  const auto result = RunFaulted({"-p", "00000", "-t", target.string(), source.string()}, options);
  EXPECT_TRUE(FailedOnWrite(result));
  EXPECT_TRUE(SameBytes(target / "BDMV/index.bdmv", source / "BDMV/index.bdmv"));
  if (GetParam() == Space::SmallVolume) {
    EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001.m2ts", "00001", 0, Chunk));
    EXPECT_TRUE(HoldsCutPrefix(Stream(target) / "00002.m2ts", "00002", 0, Chunk));
  } else {
    EXPECT_TRUE(HoldsCutPrefix(Stream(target) / "00001.m2ts", "00001", 0, Chunk));
    EXPECT_FALSE(fs::exists(Stream(target) / "00002.m2ts"));
  }
  std::cout << "[fault] full disk, share copy: exit " << result.exitCode << ", left:\n" << Listing(Stream(target));
}

TEST_P(FullDiskTest, PreparationEndsWithWriteErrorAndWritesNoRestoreFile) {
  MakeDisc(source, TwoClipDisc(Big, 5'000'000));
  // Room for head and middle but not the end chunk; or files of 30 MB.
  const fs::path place = Place(60'000'000, 30'000'000);
  PLACE_OR_SKIP(place);
  const fs::path target = place / "Prepared";

  const auto result = RunFaulted({"-r", "-p", "00000", "-t", target.string(), source.string()}, options);
  EXPECT_TRUE(FailedOnWrite(result));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001.m2ts", "00001", 0, Chunk));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001_2.m2ts", "00001", Chunk, Chunk));
  EXPECT_TRUE(HoldsCutPrefix(Stream(target) / "00001/00001_3.m2ts", "00001", EndOffset, Big - EndOffset));
  EXPECT_FALSE(fs::exists(Stream(target) / "00002.m2ts"));
  EXPECT_FALSE(fs::exists(Stream(target) / "restore.disc"));
  std::cout << "[fault] full disk, preparation: exit " << result.exitCode << ", left:\n" << Listing(Stream(target));
}

TEST_P(FullDiskTest, RestoreEndsWithWriteErrorKeepsTheChunksAndCompletesOnceThereIsRoom) {
  MakeDisc(source, TwoClipDisc(Big, 5'000'000));
  const fs::path place = Place(200'000'000, 60'000'000);
  PLACE_OR_SKIP(place);
  const fs::path target = place / "Prepared";
  // The preparation itself has room enough.
  ASSERT_EQ(RunFaulted({"-r", "-p", "00000", "-t", target.string(), source.string()}, {}).exitCode, 0);
  const std::string description = ReadFile(Stream(target) / "restore.disc");
  ASSERT_EQ(description, "100000000\r\n00001 2 100000000\r\n");
  if (GetParam() == Space::SmallVolume) {
    ASSERT_TRUE(volume.Resize(200'000'000 - volume.FreeBytes() + 40'000'000));
  }

  auto result = RunFaulted({"-R", target.string()}, options);
  EXPECT_TRUE(FailedOnWrite(result));
  // The rebuilt file is short; its first bytes are the clip's own.
  const fs::path rebuilt = Stream(target) / "00001.m2ts";
  const auto written = fs::file_size(rebuilt);
  EXPECT_LT(written, Big);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt.string(), 0, "00001", 0, std::min(written, 2 * Chunk)), -1);
  // Nothing needed for another attempt is lost.
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001.m2ts", "00001", 0, Chunk));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001_2.m2ts", "00001", Chunk, Chunk));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001_3.m2ts", "00001", EndOffset, Big - EndOffset));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, 5'000'000));
  EXPECT_EQ(ReadFile(Stream(target) / "restore.disc"), description);
  std::cout << "[fault] full disk, restore: exit " << result.exitCode << ", left:\n" << Listing(Stream(target));

  if (GetParam() == Space::SmallVolume) {
    ASSERT_TRUE(volume.Resize(400'000'000));
  }
  result = RunFaulted({"-R", target.string()}, {});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_EQ(fs::file_size(rebuilt), Big);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt.string(), 0, "00001", 0, 2 * Chunk), -1);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt.string(), 2 * Chunk, "00001", Chunk, Chunk), -1);
  EXPECT_EQ(bdgen::FirstMismatch(rebuilt.string(), EndOffset, "00001", EndOffset, Big - EndOffset), -1);
}

// The disk is full before the navigation files are all in; once there is room
// again, a second run into the same target gives what an undisturbed run
// gives. A navigation file cut short must not stay behind under its own name,
// or the second run would keep it (existing files are not replaced).
TEST_P(FullDiskTest, StructureCopyCutShortIsCompletedByASecondRun) {
  MakeDisc(source, TwoClipDisc(3'000'000, 2'000'000));
  const fs::path reference = dir.path() / "Reference";
  ASSERT_EQ(RunFaulted({"-p", "00000", "-t", reference.string(), source.string()}, {}).exitCode, 0);
  // Two pages: index.bdmv and MovieObject.bdmv fit, the folder trees do not;
  // or files of 200 bytes, which cuts every playlist and clip information file.
  const fs::path place = Place(8192, 200);
  PLACE_OR_SKIP(place);
  const fs::path target = place / "Share";

  auto result = RunFaulted({"-p", "00000", "-t", target.string(), source.string()}, options);
  EXPECT_EQ(result.exitCode, 99) << result.output;
  std::cout << "[fault] full disk in the structure copy: exit " << result.exitCode << ", left:\n" << Listing(target);

  if (GetParam() == Space::SmallVolume) {
    ASSERT_TRUE(volume.Resize(100'000'000));
  }
  result = RunFaulted({"-p", "00000", "-t", target.string(), source.string()}, {});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto files = FilesBelow(reference);
  ASSERT_EQ(FilesBelow(target), files);
  for (const auto& [name, size] : files) EXPECT_TRUE(SameBytes(reference / name, target / name));
}

INSTANTIATE_TEST_SUITE_P(Spaces, FullDiskTest, testing::Values(Space::SmallVolume, Space::FileSizeLimit),
                         [](const testing::TestParamInfo<Space>& param) {
                           return param.param == Space::SmallVolume ? "SmallVolume" : "FileSizeLimit";
                         });

// A volume with room for every chunk but not for restore.disc.
TEST(FullDiskAtTheEndTest, RestoreFileThatCannotBeSavedIsAWriteError) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc";
  MakeDisc(source, TwoClipDisc(Big, 5'000'000));
  SmallVolume volume;
  if (!volume.Mount(dir.path() / "volume", 200'000'000)) GTEST_SKIP() << "no volume: " << volume.Why();
  const fs::path target = dir.path() / "volume/Prepared";
  const std::vector<std::string> args{"-r", "-p", "00000", "-t", target.string(), source.string()};

  // Measure what a whole preparation takes, then give one page less.
  ASSERT_EQ(RunFaulted(args, {}).exitCode, 0);
  const std::uint64_t used = 200'000'000 - volume.FreeBytes();
  fs::remove_all(target);
  ASSERT_TRUE(volume.Resize(used - 4096));

  const auto result = RunFaulted(args, {});
  EXPECT_EQ(result.exitCode, 99) << result.output;
  EXPECT_TRUE(IsFailureReport(result.output, "Stream write error"));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00001/00001_3.m2ts", "00001", EndOffset, Big - EndOffset));
  EXPECT_TRUE(HoldsClipBytes(Stream(target) / "00002.m2ts", "00002", 0, 5'000'000));
  // A restore never reads a cut description as if it were whole.
  const auto restore = RunFaulted({"-R", target.string()}, {});
  EXPECT_NE(restore.exitCode, 0) << restore.output;
  std::cout << "[fault] full disk at restore.disc: exit " << result.exitCode << ", left:\n"
            << Listing(Stream(target)) << "  a restore of it then ends with " << restore.exitCode << "\n";
}

}  // namespace
}  // namespace sv::test
