// The engine killed (SIGKILL) at chosen points of a restore and of a
// preparation, then run again: the result must equal an undisturbed run, byte
// for byte. The points are bytes of the run's whole output, drawn from a seeded
// generator (SARVO_FAULT_SEED overrides the seed) plus a few fixed ones at the
// edges; the preloaded library stops the engine exactly there before the kill.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <set>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

bdgen::Disc KillDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 100'000'000}, {"00002", 90'000'000}, {"00003", 5'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}, {"00003", {}}}, {}}};
  return disc;
}

std::uint64_t Seed() {
  const char* text = std::getenv("SARVO_FAULT_SEED");
  return text && *text ? std::strtoull(text, nullptr, 10) : 20'240'611;
}

// `count` points in [0, total), from the seed, plus the fixed ones.
std::vector<std::uint64_t> KillPoints(std::uint64_t total, int count, std::set<std::uint64_t> fixed) {
  std::mt19937_64 random(Seed());
  std::uniform_int_distribution<std::uint64_t> pick(0, total - 1);
  for (int i = 0; i < count; ++i) fixed.insert(pick(random));
  return {fixed.begin(), fixed.end()};
}

std::uint64_t TotalSize(const fs::path& root) {
  std::uint64_t total = 0;
  for (const auto& [name, size] : FilesBelow(root)) total += size;
  return total;
}

// The same files (by name and size) holding the same bytes.
testing::AssertionResult SameTree(const fs::path& expected, const fs::path& actual) {
  const auto files = FilesBelow(expected);
  if (FilesBelow(actual) != files)
    return testing::AssertionFailure() << "files differ:\n" << Listing(expected) << "against\n" << Listing(actual);
  for (const auto& [name, size] : files) {
    auto same = SameBytes(expected / name, actual / name);
    if (!same) return same;
  }
  return testing::AssertionSuccess();
}

FaultOptions KillAt(std::uint64_t point) {
  FaultOptions options;
  options.fault = "pause-written:" + std::to_string(point);
  options.onPause = [] { return AtPause::Kill; };
  return options;
}

class KillRerunTest : public testing::Test {
 protected:
  void SetUp() override { MakeDisc(source, KillDisc()); }
  std::vector<std::string> PrepareArgs(const fs::path& target) {
    return {"-r", "-p", "00000", "-t", target.string(), source.string()};
  }

  // For each point: the engine runs `args` on a fresh `work` folder (made by
  // `freshWork`), is killed after that many bytes written, and runs again
  // undisturbed; the folder must then equal `reference`.
  void KillEachThenRerun(const std::string& what, const std::vector<std::uint64_t>& points, const fs::path& reference,
                         const std::function<void(const fs::path&)>& freshWork,
                         const std::vector<std::string>& args) {
    std::cout << "[kill] " << what << ", seed " << Seed() << ", points:";
    for (auto point : points) std::cout << " " << point;
    std::cout << "\n";
    for (const auto point : points) {
      SCOPED_TRACE("killed at byte " + std::to_string(point));
      fs::remove_all(work);
      freshWork(work);
      const auto killed = RunFaulted(args, KillAt(point));
      ASSERT_TRUE(killed.killed) << "the engine ended before byte " << point << ": " << killed.output;
      const auto rerun = RunFaulted(args, {});
      ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
      EXPECT_TRUE(SameTree(reference, work));
    }
  }

  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path work = dir.path() / "Work";
};

TEST_F(KillRerunTest, RestoreKilledAnywhereThenRunAgainEqualsAnUndisturbedRestore) {
  const fs::path prepared = dir.path() / "Prepared", reference = dir.path() / "Reference";
  ASSERT_EQ(RunEngine(PrepareArgs(prepared)).exitCode, 0);
  fs::copy(prepared, reference, fs::copy_options::recursive);
  ASSERT_EQ(RunEngine({"-R", reference.string()}).exitCode, 0);

  // A restore writes nothing but the rebuilt clips, whose sizes line 1 of
  // restore.disc adds up.
  const std::uint64_t total = std::stoull(ReadFile(Stream(prepared) / "restore.disc"));
  ASSERT_EQ(total, 190'000'000u);
  // Fixed points: before the first byte, at the second clip's start, at the last byte.
  const auto points = KillPoints(total, 5, {0, 1, 100'000'000, total - 1});
  KillEachThenRerun(
      "restore", points, reference,
      [&](const fs::path& folder) { fs::copy(prepared, folder, fs::copy_options::recursive); },
      {"-R", work.string()});
}

TEST_F(KillRerunTest, PreparationKilledAnywhereThenRunAgainEqualsAnUndisturbedOne) {
  const fs::path reference = dir.path() / "Reference";
  ASSERT_EQ(RunEngine(PrepareArgs(reference)).exitCode, 0);
  // A preparation writes each file of its target once.
  const std::uint64_t total = TotalSize(reference);
  const std::uint64_t navigation = total - TotalSize(Stream(reference));
  const std::uint64_t description = fs::file_size(Stream(reference) / "restore.disc");
  // Fixed points: inside the navigation files, right before restore.disc,
  // and inside it.
  const auto points = KillPoints(total, 5,
                                 {1, navigation / 3, 2 * navigation / 3, total - description, total - 1});
  KillEachThenRerun("preparation, " + std::to_string(total) + " bytes", points, reference, [](const fs::path&) {},
                    PrepareArgs(work));
}

}  // namespace
}  // namespace sv::test
