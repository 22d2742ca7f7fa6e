// The worker's lifecycle: its status, counters and end, run with a thread
// and without.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "rules/ClipBytes.h"
#include "run/Restore.h"
#include "run/Worker.h"
#include "support/TempFolder.h"

namespace sv {
namespace {

using test::TempFolder;

struct PercentCase {
  std::uint64_t done, total;
  float expected;
};

class PercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, ZeroHundredAndBetween) {
  EXPECT_FLOAT_EQ(Percent(GetParam().done, GetParam().total), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentTest,
                         testing::Values(PercentCase{5, 0, 0.0f}, PercentCase{0, 10, 0.0f}, PercentCase{10, 10, 100.0f},
                                         PercentCase{15, 10, 150.0f}, PercentCase{1, 3, 33.333333f},
                                         PercentCase{1'103'999'999, 1'104'000'000, 99.9999999f},
                                         PercentCase{~0ull - 1, ~0ull, 100.0f}));

TEST(PercentRoundingTest, ExactHundredOnlyWhenEqual) {
  // Rounded to float32 this is 100, yet it is not the exact-equality case.
  EXPECT_EQ(Percent(1'103'999'999, 1'104'000'000), 100.0f);
  EXPECT_LT(Percent(999, 1000), 100.0f);
}

// A restore worker on a prepared folder whose restore.disc holds `contents`.
std::unique_ptr<Worker> RestoreWorker(const TempFolder& dir, const std::string& contents) {
  std::filesystem::create_directories(dir / "Prepared/BDMV/STREAM");
  test::WriteFile(dir / "Prepared/BDMV/STREAM/restore.disc", contents);
  RunChoice job;
  job.restore = true;
  job.source = dir / "Prepared";
  return std::make_unique<Worker>(std::move(job));
}

TEST(WorkerTest, CompleteOnlyOnceTheCountReachesAKnownTotal) {
  TempFolder dir;
  test::WriteFile(dir / "Prepared/BDMV/STREAM/00001/00001.m2ts", std::string(6, 'h'));
  test::WriteFile(dir / "Prepared/BDMV/STREAM/00001/00001_2.m2ts", std::string(0, 'm'));
  test::WriteFile(dir / "Prepared/BDMV/STREAM/00001/00001_3.m2ts", std::string(3, 'e'));
  {
    auto worker = RestoreWorker(dir, "0\r\n00001 1 9\r\n");  // no total: never complete
    Restore(worker->Context()).RebuildClips();
    EXPECT_FALSE(worker->IsComplete());
    EXPECT_EQ(worker->Progress(), (output::ByteProgress{0, 0}));
    EXPECT_EQ(worker->Status(), 0);
  }
  {
    auto worker = RestoreWorker(dir, "8\r\n00001 1 9\r\n");  // 9 bytes against a total of 8: done is capped
    Restore(worker->Context()).RebuildClips();
    EXPECT_TRUE(worker->IsComplete());
    EXPECT_FLOAT_EQ(worker->TotalPercent(), 112.5f);
    EXPECT_FLOAT_EQ(worker->FilePercent(), 100.0f);
    EXPECT_EQ(worker->Progress(), (output::ByteProgress{8, 8}));
    EXPECT_EQ(worker->Status(), 0);
  }
}

TEST(WorkerTest, MissingSourceEndsWithStatusOneAndNoText) {
  TempFolder dir;
  RunChoice job;
  job.source = dir / "missing";
  job.target = dir / "target";
  std::atomic<int> signals{0};
  std::string errorText = "unset";
  std::int32_t status = -2;
  {
    Worker worker(std::move(job));
    worker.Start([&] {
      ++signals;
      if (worker.Finished()) {
        errorText = worker.ErrorText();
        status = worker.Status();
      }
    });
  }  // joined here
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errorText, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
  EXPECT_EQ(signals.load(), 1);  // the end
}

// A worker that its owner lets go of while it copies stops and is joined:
// nothing runs on after the owner.
TEST(WorkerTest, OwnerStopsAndJoinsARunningWorker) {
  TempFolder dir;
  for (const char* folder : {"Disc/BDMV/CLIPINF", "Disc/BDMV/PLAYLIST"}) std::filesystem::create_directories(dir / folder);
  test::WriteFile(dir / "Disc/BDMV/STREAM/00001.m2ts", std::string(HeadSize, 'c'));
  RunChoice job;
  job.source = dir / "Disc";
  job.target = dir / "Share";
  job.allClips = true;
  std::atomic<bool> ended{false};
  {
    Worker worker(std::move(job), CopyPath::Plain);
    worker.Start([&] { ended = worker.Finished(); });
  }
  EXPECT_TRUE(ended.load());
}

}  // namespace
}  // namespace sv
