/*
 * Tests the copying worker mostly from the inside: its fields are set by hand and single steps
 * such as CopyChunk, CopyBlock and PrepareRestore are called directly, on files in a temporary
 * folder. One test starts a worker for real and waits until it has finished. Exit status and error
 * text belong to the process, not to a worker, so tests that read them or copy data reset them
 * first. The remaining tests cover percentages, thread priority and comparisons without case.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "FileOps.h"
#include "Worker.h"
#include "Status.h"
#include "TempDir.h"
#include "system.h"

namespace sv {
namespace {

using test::TempDir;

struct PercentCase {
  std::uint64_t done, total;
  float expected;
};

class PercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, ZeroHundredAndBetween) {
  EXPECT_FLOAT_EQ(Percent(GetParam().done, GetParam().total), GetParam().expected);
}

// A total of zero gives 0 instead of a division by zero, and more done than the total is not
// capped: 15 of 10 is 150. In the last row, multiplying by 100 in 64-bit integers would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, PercentTest,
                         testing::Values(PercentCase{5, 0, 0.0f}, PercentCase{0, 10, 0.0f}, PercentCase{10, 10, 100.0f},
                                         PercentCase{15, 10, 150.0f}, PercentCase{1, 3, 33.333333f},
                                         PercentCase{1'103'999'999, 1'104'000'000, 99.9999999f},
                                         PercentCase{~0ull - 1, ~0ull, 100.0f}));

TEST(PercentRoundingTest, ExactHundredOnlyWhenEqual) {
  // Rounded to float32 this is 100, yet it is not the exact-equality case.
  EXPECT_EQ(Percent(1'103'999'999, 1'104'000'000), 100.0f);
  // Just below 100, neighbouring float32 values are about 0.0000076 apart, while one byte of
  // 1104000000 is about 0.00000009 percent. One part in 1000 is far wider than that step, so 99.9
  // stays below 100.
  EXPECT_LT(Percent(999, 1000), 100.0f);
}

// On Linux the nice value belongs to a thread, and getpriority accepts a thread id in place of a
// process id.
int NiceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

// The polling thread lowers only itself: the worker it started before keeps
// its priority, and so does the rest of the process.
TEST(ThreadPriorityTest, LowersOnlyTheCallingThread) {
  const int before = NiceOfThisThread();
  // 19 is the weakest nice value. Starting there, lowering would change nothing that could be
  // measured.
  if (before == 19) GTEST_SKIP() << "the tests already run at the lowest priority";
  int polling = 0, worker = 0;
  std::thread poller([&] {
    std::atomic<bool> lowered{false};
    // Must start before the priority is lowered, because a new thread inherits the nice value of
    // the thread that creates it.
    std::thread started([&] {
      while (!lowered.load()) std::this_thread::yield();
      // Read only once the flag is set, so the measurement surely follows the lowering. The
      // results are plain ints: they are read after the joins, which order the accesses.
      worker = NiceOfThisThread();
    });
    LowerThreadPriority();
    polling = NiceOfThisThread();
    lowered = true;
    started.join();
  });
  poller.join();
  EXPECT_EQ(polling, 19);
  EXPECT_EQ(worker, before);
  EXPECT_EQ(NiceOfThisThread(), before);
}

// With 7 done and no total yet, a bare comparison of done with total would already report
// completion.
TEST(WorkerTest, IsCompleteNeedsATotal) {
  auto worker = std::make_unique<Worker>();
  worker->TotalDone = 7;
  EXPECT_FALSE(worker->IsComplete());
  worker->TotalBytes = 8;
  EXPECT_FALSE(worker->IsComplete());
  worker->TotalDone = 8;
  EXPECT_TRUE(worker->IsComplete());
  worker->TotalDone = 9;
  EXPECT_TRUE(worker->IsComplete());
  // 9 of 8 bytes is 112.5. The getter also stores its result in the field of the same meaning,
  // which the next line reads.
  EXPECT_FLOAT_EQ(worker->GetTotalPercent(), 112.5f);
  EXPECT_FLOAT_EQ(worker->TotalPercent, 112.5f);
  worker->FileBytes = 4;
  worker->FileDone = 1;
  EXPECT_FLOAT_EQ(worker->GetFilePercent(), 25.0f);
  EXPECT_FLOAT_EQ(worker->FilePercent, 25.0f);
}

TEST(WorkerTest, ListSetters) {
  auto worker = std::make_unique<Worker>();
  // Empty text means that no list was given, whereas "," gives a list without entries. The two
  // must stay distinguishable.
  worker->SetPlaylistNumbers("");
  EXPECT_FALSE(worker->PlaylistNumbers.has_value());
  worker->SetPlaylistNumbers(",");
  ASSERT_TRUE(worker->PlaylistNumbers.has_value());
  EXPECT_TRUE(worker->PlaylistNumbers->empty());
  worker->SetClipNumbers("00001, 00002");
  // Blanks around a comma are kept as part of the entry.
  EXPECT_EQ(*worker->ClipNumbers, (std::vector<std::string>{"00001", " 00002"}));
}

TEST(WorkerTest, MissingSourceEndsWithStatusOneAndNoText) {
  // Clears what an earlier test in this process may have left, since the status is asserted below.
  ResetProcessStatus();
  TempDir dir;
  auto* worker = new Worker();  // a started worker is never freed
  worker->SourceDir = dir / "missing";
  worker->TargetDir = dir / "target";
  worker->Start();
  while (!worker->Finished()) std::this_thread::yield();
  EXPECT_EQ(ExitStatus.load(), 1);
  EXPECT_EQ(LastErrorTextOrEmpty(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
}

// Gives each test a worker whose source is already open at its first byte. The source is three
// blocks and 100 bytes long, so a copy can span several blocks or run past the end.
class ChunkTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetProcessStatus();
    source = dir / "source.m2ts";
    std::string bytes(3 * BlockSize + 100, '\0');
    // i * 7 alone would repeat every 256 bytes. The second term moves the pattern by one every
    // 4096 bytes: byte 0 is 0 and byte 4096 is 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    test::WriteFile(source, bytes);
    worker = std::make_unique<Worker>();
    ASSERT_TRUE(worker->SourceStream.OpenRead(source));
  }
  // Members are destroyed in reverse order, so the worker goes before the folder that holds its
  // source.
  TempDir dir;
  std::string source;
  std::unique_ptr<Worker> worker;
};

TEST_F(ChunkTest, CopiesFromTheCurrentPositionAndGoesOn) {
  // Ten bytes more than a block forces a full block and a short one. The second chunk must then
  // begin at BlockSize + 10, as the worker is never told an offset.
  worker->ChunkLength = BlockSize + 10;
  worker->CopyChunk(dir / "a");
  worker->ChunkLength = 20;
  worker->CopyChunk(dir / "b");
  const std::string all = test::ReadFile(source);
  EXPECT_EQ(test::ReadFile(dir / "a"), all.substr(0, BlockSize + 10));
  EXPECT_EQ(test::ReadFile(dir / "b"), all.substr(BlockSize + 10, 20));
  EXPECT_EQ(worker->TotalDone.load(), 0u);  // only a restore counts progress
}

TEST_F(ChunkTest, StopBeforeTheFirstBlockLeavesAnEmptyFile) {
  // The target is created before the request is looked at, so an empty file remains, and its
  // stream is closed again.
  worker->StopRequested = true;
  worker->ChunkLength = 2 * BlockSize;
  worker->CopyChunk(dir / "stopped");
  EXPECT_TRUE(std::filesystem::exists(dir / "stopped"));
  EXPECT_EQ(std::filesystem::file_size(dir / "stopped"), 0u);
  EXPECT_FALSE(worker->TargetStream.IsOpen());
}

TEST_F(ChunkTest, ReplacesAnExistingTarget) {
  // The old file is longer than the new one. If it were overwritten without being cut, its size
  // would stay at five blocks.
  test::WriteFile(dir / "t", std::string(5 * BlockSize, 'x'));
  worker->ChunkLength = 10;
  worker->CopyChunk(dir / "t");
  EXPECT_EQ(std::filesystem::file_size(dir / "t"), 10u);
}

TEST_F(ChunkTest, SourceEndingEarlyIsAReadErrorNotASpin) {
  // At the end of the source a read makes no progress, so a loop waiting for ChunkDone to reach
  // ChunkLength would never finish without the error.
  worker->ChunkLength = 10 * BlockSize;  // more than the file holds
  try {
    worker->CopyChunk(dir / "short");
    FAIL() << "no failure raised";
  } catch (const WorkerError& failure) {
    EXPECT_STREQ(failure.what(), "Stream read error");
  }
}

TEST_F(ChunkTest, RestoreModeCountsEveryByte) {
  worker->RestoreMode = true;
  worker->ChunkLength = 2 * BlockSize + 3;
  // CopyBlock is driven directly here, so the test itself opens the target and sets the count to
  // zero.
  worker->TargetStream.Create(dir / "r");
  worker->ChunkDone = 0;
  while (worker->ChunkDone < worker->ChunkLength) worker->CopyBlock();
  // Two full blocks and a last one of 3 bytes; rounding up to whole blocks would give a larger
  // count.
  EXPECT_EQ(worker->TotalDone.load(), 2 * BlockSize + 3);
  EXPECT_EQ(worker->FileDone.load(), 2 * BlockSize + 3);
}

TEST(PrepareRestoreTest, StopLeavesNoRestoreFile) {
  ResetProcessStatus();
  TempDir dir;
  auto worker = std::make_unique<Worker>();
  worker->SourceStreamDir = dir / "in";
  worker->TargetStreamDir = dir / "out";
  std::filesystem::create_directories(worker->TargetStreamDir);
  test::WriteFile(dir / "in/00001.m2ts", std::string(1000, 'a'));
  test::WriteFile(dir / "in/00002.m2ts", std::string(1000, 'b'));
  worker->ClipList = {"00001.m2ts", "00002.m2ts"};
  // Set before the call, so the outcome does not depend on the timing of a second thread.
  worker->StopRequested = true;
  worker->PrepareRestore();
  EXPECT_FALSE(std::filesystem::exists(dir / "out/restore.disc"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/00001.m2ts"));   // the clip in hand was started
  EXPECT_FALSE(std::filesystem::exists(dir / "out/00002.m2ts"));  // no later clip
}

TEST(PathStartsWithTest, FoldsCaseAndSeparatorRuns) {
  const std::string d(1, PathDelim);
  // The run of two separators counts as one, on whichever side it stands; the next line has it in
  // the prefix.
  EXPECT_TRUE(PathStartsWith("/Disc" + d + d + "BDMV" + d + "PLAYLIST" + d + "inner", "/disc" + d + "bdmv" + d + "playlist"));
  EXPECT_TRUE(PathStartsWith("/Disc" + d + "BDMV", "/Disc" + d + d + "BDMV"));
  EXPECT_FALSE(PathStartsWith("/Disc" + d + "CLIPINF", "/Disc" + d + "BDMV"));
  EXPECT_FALSE(PathStartsWith("/Di", "/Disc"));
#ifdef _WIN32
  // Here both kinds of slash match each other, and so do drive letters of either case.
  EXPECT_TRUE(PathStartsWith("D:/Discs/X/BDMV\\PLAYLIST/inner", "d:\\discs\\x\\BDMV\\PLAYLIST"));
#endif
}

TEST(NoCaseTest, ComparesLettersWithoutCase) {
  EXPECT_TRUE(EqualsNoCase("00001.M2TS", "00001.m2ts"));
  EXPECT_FALSE(EqualsNoCase("00001.m2ts", "00001.m2t"));
  EXPECT_TRUE(StartsWithNoCase("/Disc/BDMV/PLAYLIST/x", "/disc/bdmv/playlist"));
  // A prefix longer than the text is simply no match.
  EXPECT_FALSE(StartsWithNoCase("/a", "/ab"));
}

}  // namespace
}  // namespace sv
