// The restore on each copy path: the rebuilt clips are the plain bytes, the
// counters reach the total, and a stopped restore is completed by the next.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "run/Restore.h"
#include "run/Worker.h"
#include "support/CopyPathCase.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using test::Repeat;
using test::CopyPathCase;
using test::Pattern;
using test::ReadFile;
using test::SameBytes;
using test::SharedBytes;
using test::WriteFile;

class RestoreTest : public CopyPathCase {
 protected:
  // A prepared folder with one clip per entry of `clips` (head, middle and
  // its count, end) and its restore.disc; returns what each clip must become.
  struct Clip {
    std::string base;
    std::string head, middle, end;
    int count;
    std::string Restored() const { return head + Repeat(middle, count) + end; }
  };
  // `inner` and `extension`: the clips of STREAM, or "SSIF" and ".ssif" for
  // the SSIF files of STREAM/SSIF.
  std::uint64_t Prepare(const std::vector<Clip>& clips, const std::string& inner = "",
                        const std::string& extension = ".m2ts") const {
    const fs::path stream = root_ / "Prepared/BDMV/STREAM" / inner;
    for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST"}) fs::create_directories(root_ / "Prepared" / folder);
    std::uint64_t total = 0;
    std::string lines;
    for (const Clip& clip : clips) {
      WriteFile(stream / (clip.base + extension), clip.head);
      WriteFile(stream / clip.base / (clip.base + "_2" + extension), clip.middle);
      WriteFile(stream / clip.base / (clip.base + "_3" + extension), clip.end);
      const std::uint64_t size = clip.Restored().size();
      total += size;
      lines += clip.base + " " + std::to_string(clip.count) + " " + std::to_string(size) + "\r\n";
    }
    WriteFile(stream / "restore.disc", std::to_string(total) + "\r\n" + lines);
    return total;
  }
  std::unique_ptr<Worker> NewRestoreWorker() const {
    RunChoice job;
    job.restore = true;
    job.source = (root_ / "Prepared").string();
    return std::make_unique<Worker>(std::move(job), path());
  }
  std::string Restored(const std::string& base) const {
    return ReadFile(root_ / "Prepared/BDMV/STREAM" / (base + ".m2ts"));
  }

};

// A clip whose pieces all fall on the block grid (the end's tail at the end),
// one whose head throws the rest off it, and one whose middle ends off it.
TEST_P(RestoreTest, RestoreGivesThePlainBytesAndCountsToTheTotal) {
  const std::vector<Clip> clips = {
      {"00001", Pattern(8'192, 2), Pattern(16'384, 3), Pattern(10'000, 4), 5},
      {"00002", Pattern(1'000, 5), Pattern(20'480, 6), Pattern(5'000, 7), 3},
      {"00003", Pattern(4'096, 8), Pattern(20'000, 9), Pattern(8'192, 10), 3},
  };
  const std::uint64_t total = Prepare(clips);
  auto worker = NewRestoreWorker();
  Restore(worker->Context()).RebuildClips();
  ASSERT_EQ(worker->Status(), 0) << worker->ErrorText();
  for (const Clip& clip : clips) EXPECT_TRUE(SameBytes(Restored(clip.base), clip.Restored())) << clip.base;
  EXPECT_EQ(worker->Progress(), (output::ByteProgress{total, total}));
  EXPECT_TRUE(worker->IsComplete());
  EXPECT_EQ(worker->FilePercent(), 100.0f);  // the last clip's bytes, all of them
  const std::uint64_t shared = SharedBytes(at("Prepared/BDMV/STREAM/00001.m2ts"));
  if (shares())
    EXPECT_GE(shared, 8'192u + 5 * 16'384u);
  else
    EXPECT_EQ(shared, 0u);
}

// A 3D copy's STREAM/SSIF has a list of its own: both are rebuilt and
// counted; the SSIF list is checked as the clips' is, before anything moves;
// without the clips' list nothing is restored.
TEST_P(RestoreTest, TheSsifListIsRestoredAndCheckedAsTheClipsList) {
  const std::vector<Clip> clips = {{"00001", Pattern(8'192, 2), Pattern(16'384, 3), Pattern(10'000, 4), 2}};
  const std::vector<Clip> ssif = {{"00001", Pattern(6'144, 5), Pattern(12'288, 6), Pattern(7'000, 7), 3}};
  const fs::path stream = root_ / "Prepared/BDMV/STREAM";
  const std::uint64_t total = Prepare(clips) + Prepare(ssif, "SSIF", ".ssif");
  {
    auto worker = NewRestoreWorker();
    EXPECT_EQ(Restore(worker->Context()).RebuildClips(), 0);
    EXPECT_TRUE(SameBytes(Restored("00001"), clips[0].Restored()));
    EXPECT_TRUE(SameBytes(ReadFile(stream / "SSIF/00001.ssif"), ssif[0].Restored()));
    EXPECT_TRUE(SameBytes(ReadFile(stream / "SSIF/00001/00001.ssif"), ssif[0].head));
    EXPECT_EQ(worker->Progress(), (output::ByteProgress{total, total}));
  }
  // A line whose size the chunks do not give: the run fails before any file
  // changes, the clips' included.
  fs::remove_all(root_ / "Prepared");
  Prepare(clips);
  Prepare(ssif, "SSIF", ".ssif");
  const std::string list = ReadFile(stream / "SSIF/restore.disc");
  const std::string wrong = "999999";
  WriteFile(stream / "SSIF/restore.disc", list.substr(0, list.rfind(' ') + 1) + wrong + "\r\n");
  {
    auto worker = NewRestoreWorker();
    try {
      Restore(worker->Context()).RebuildClips();
      ADD_FAILURE() << "no failure";
    } catch (const RunError& failure) {
      EXPECT_NE(std::string(failure.what()).find("records " + wrong), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("SSIF"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(ReadFile(stream / "00001.m2ts"), clips[0].head);
    EXPECT_FALSE(fs::exists(stream / "00001/00001.m2ts"));
    EXPECT_EQ(ReadFile(stream / "SSIF/00001.ssif"), ssif[0].head);
  }
  // Only an SSIF list: the folder is not a prepared one.
  fs::remove(stream / "restore.disc");
  WriteFile(stream / "SSIF/restore.disc", list);
  {
    auto worker = NewRestoreWorker();
    EXPECT_EQ(Restore(worker->Context()).RebuildClips(), output::exit_code::NoRestoreFile);
    EXPECT_EQ(ReadFile(stream / "SSIF/00001.ssif"), ssif[0].head);
    EXPECT_FALSE(fs::exists(stream / "SSIF/00001/00001.ssif"));
  }
}

// Restores one clip with a stop requested from another thread as soon as the
// first bytes are counted, as the run loop would; returns what was written.
std::string StoppedRestore(std::unique_ptr<Worker> worker, const fs::path& file) {
  std::atomic<bool> returned{false};
  std::thread stopper([&worker, &returned] {
    // Ahead of other programs where allowed, so the stop comes early even on a busy machine.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
    while (worker->Progress().done == 0 && !returned.load()) {
    }
    worker->RequestStop();
  });
  Restore(worker->Context()).RebuildClips();
  returned = true;
  stopper.join();
  EXPECT_EQ(worker->Status(), 0) << worker->ErrorText();
  const std::string written = ReadFile(file);
  EXPECT_EQ(worker->Progress().done, written.size());  // the counters hold what was written
  return written;
}

TEST_P(RestoreTest, StopMidRestoreLeavesAFileThatASecondRestoreCompletes) {
  const Clip clip{"00001", Pattern(65'536, 11), Pattern(65'536, 12), Pattern(5'000, 13), 500};
  const std::uint64_t total = Prepare({clip});
  const fs::path file = root_ / "Prepared/BDMV/STREAM/00001.m2ts";
  // The stop races the restore's 500 pieces; a restore that ends before the
  // stop thread has run proves nothing, and is tried again.
  std::string first;
  for (int attempt = 0; attempt < 3 && (first.empty() || first.size() == total); ++attempt)
    first = StoppedRestore(NewRestoreWorker(), file);
  ASSERT_GT(first.size(), 0u);
  ASSERT_LT(first.size(), total) << "three restores ended before their stop";
  EXPECT_TRUE(SameBytes(first, clip.Restored().substr(0, first.size())));

  auto again = NewRestoreWorker();
  Restore(again->Context()).RebuildClips();
  ASSERT_EQ(again->Status(), 0) << again->ErrorText();
  EXPECT_TRUE(SameBytes(ReadFile(file), clip.Restored()));
  EXPECT_EQ(again->Progress().done, total);
}

INSTANTIATE_TEST_SUITE_P(Paths, RestoreTest, test::EachCopyPathAndPlace(), test::CopyPathCaseName);

}  // namespace
}  // namespace sv
