// A prepared folder prepared again from another disc, and the run ended part
// of the way (killed, interrupted, terminated, stopped by "e" and ENTER, or
// out of room): the next restore either finds no restore.disc (4) or rebuilds
// every clip it lists to what a fresh preparation and restore of one of the
// two discs give. It never ends 0 with a clip of the wrong size or bytes.
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

// The two discs share clip names; the second's clips hold other bytes, and
// its 00001 is cut into fewer middle chunks than the first's.
bdgen::Disc FirstDisc() { return TwoClipDisc(150'000'000, 90'000'000); }
bdgen::Disc SecondDisc() { return TwoClipDisc(Big, 95'000'000); }

std::vector<std::string> Prepare(const fs::path& source, const fs::path& target) {
  return {"-r", "-p", "00000", "-t", target.string(), source.string()};
}

struct Interruption {
  const char* name;
  std::string fault;        // where the engine stops (fault_shim.cpp); empty: no stop
  AtPause then = AtPause::Kill;
  std::uint64_t fileSizeLimit = 0;  // a write past it comes back short, as on a full disk
  int exitCode = 0;         // what the interrupted run ends with, when it ends by itself
  int signal = 0;           // or the signal that ends it
};

void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class InterruptedPreparationTest : public testing::TestWithParam<Interruption> {
 protected:
  // The discs, a folder prepared from the first, and what a fresh
  // preparation and restore of each disc give.
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    const fs::path root = dir_->path();
    MakeDisc(root / "First", FirstDisc());
    MakeDisc(root / "Second", SecondDisc());
    ASSERT_TRUE(bdgen::WriteClipFile((Stream(root / "Second") / "00001.m2ts").string(), "00008", Big));
    ASSERT_TRUE(bdgen::WriteClipFile((Stream(root / "Second") / "00002.m2ts").string(), "00009", 95'000'000));
    for (const char* disc : {"First", "Second"}) {
      const fs::path reference = root / (std::string(disc) + "Restored");
      ASSERT_EQ(RunEngine(Prepare(root / disc, reference)).exitCode, 0);
      ASSERT_EQ(RunEngine({"-R", reference.string()}).exitCode, 0);
    }
    ASSERT_EQ(RunEngine(Prepare(root / "First", root / "Prepared")).exitCode, 0);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Root() { return dir_->path(); }

  inline static TempFolder* dir_ = nullptr;
};

TEST_P(InterruptedPreparationTest, NextRestoreEndsWithFourOrRestoresEveryClip) {
  const Interruption& c = GetParam();
  const fs::path work = Root() / "Work";
  fs::remove_all(work);
  fs::copy(Root() / "Prepared", work, fs::copy_options::recursive);
  const Snapshot sources = TakeSnapshot(Root() / "Second");

  FaultOptions options;
  options.fault = c.fault;
  options.fileSizeLimit = c.fileSizeLimit;
  options.terminal = true;
  options.onPause = [&] { return c.then; };
  const auto interrupted = RunFaulted(Prepare(Root() / "Second", work), options);
  ASSERT_FALSE(interrupted.timedOut);
  if (!c.fault.empty()) {
    ASSERT_TRUE(interrupted.paused) << "never reached " << c.fault << ": " << interrupted.output;
  }
  if (c.then == AtPause::Kill && !c.fault.empty()) {
    EXPECT_TRUE(interrupted.killed);
  } else if (c.signal != 0) {
    EXPECT_EQ(interrupted.signal, c.signal) << interrupted.output;
  } else {
    EXPECT_EQ(interrupted.exitCode, c.exitCode) << interrupted.output;
  }
  EXPECT_EQ(SnapshotDifference(sources, TakeSnapshot(Root() / "Second")), "");

  const fs::path description = Stream(work) / "restore.disc";
  const std::string left = fs::exists(description) ? ReadFile(description) : "";
  const auto restore = RunFaulted({"-R", work.string()}, {});
  std::cout << "[interrupted] " << c.name << ": restore.disc "
            << (left.empty() ? "absent" : left == ReadFile(Stream(Root() / "FirstRestored") / "restore.disc") ? "earlier" : "new")
            << ", restore exit " << restore.exitCode << "\n";
  if (left.empty()) {
    EXPECT_EQ(restore.exitCode, 4) << restore.output;
    return;
  }
  ASSERT_EQ(restore.exitCode, 0) << restore.output;
  // The restore.disc left is one of the two discs' whole; every clip it
  // lists is that disc's restored clip, byte for byte.
  fs::path reference;
  for (const char* disc : {"FirstRestored", "SecondRestored"})
    if (left == ReadFile(Stream(Root() / disc) / "restore.disc")) reference = Root() / disc;
  ASSERT_FALSE(reference.empty()) << "restore.disc is neither disc's: " << left;
  for (const char* clip : {"00001.m2ts", "00002.m2ts"}) EXPECT_TRUE(SameBytes(Stream(reference) / clip, Stream(work) / clip));
}

INSTANTIATE_TEST_SUITE_P(
    Points, InterruptedPreparationTest,
    testing::Values(
        // Before any chunk: the earlier restore.disc still speaks for the
        // earlier chunks.
        Interruption{"KilledAfterTheNavigationFiles", "pause-after:syncfs@1:/"},
        Interruption{"KilledInTheHead", "pause-write:1:/BDMV/STREAM/00001.m2ts"},
        Interruption{"KilledInTheEndChunk", "pause-write:1000000:/00001/00001_3.m2ts"},
        Interruption{"KilledInTheSecondClip", "pause-write:5000000:/00002/00002_2.m2ts"},
        Interruption{"KilledBeforeRestoreDiscTakesItsName", "pause-before:rename:/BDMV/STREAM/restore.disc"},
        Interruption{"InterruptedInTheMiddleChunk", "pause-write:1000000:/00001/00001_2.m2ts", AtPause::Interrupt, 0,
                     0, SIGINT},
        Interruption{"TerminatedInTheEndChunk", "pause-write:1000000:/00001/00001_3.m2ts", AtPause::Terminate, 0, 0,
                     SIGTERM},
        Interruption{"StoppedByTheUserInTheHead", "pause-write:1:/BDMV/STREAM/00001.m2ts", AtPause::TypeStop, 0,
                     255},
        // The end chunk of 00001 (37,146,880 bytes) does not fit.
        Interruption{"DiskFullAtTheEndChunk", "", AtPause::Continue, 30'000'000, 99},
        // Nothing stops it: the new restore.disc.
        Interruption{"Undisturbed", "", AtPause::Continue}),
    [](const testing::TestParamInfo<Interruption>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sv::test
