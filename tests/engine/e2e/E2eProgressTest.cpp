// The run loop end to end: the front-ends' progress lines in every mode, and
// a loop that rests while the worker copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "support/DiscFixture.h"
#include "rules/EngineOutput.h"
#include "support/EngineRun.h"

namespace sv::test {
namespace {

constexpr std::uint64_t Chunk = 20'951'040;

// The output's lines (CR LF or LF ends), the report's lines included.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Every "#progress" line of the output, read as a front-end reads it; a line
// that starts like one but does not read fails the test.
std::vector<output::ByteProgress> MachineProgress(const std::string& output) {
  std::vector<output::ByteProgress> values;
  for (const auto& line : Lines(output)) {
    if (!line.starts_with("#progress")) continue;
    const auto progress = output::ParseMachineProgress(line);
    EXPECT_TRUE(progress.has_value()) << '"' << line << '"';
    if (progress) values.push_back(*progress);
  }
  return values;
}

// Done never goes back, and once a total is known it stays; the last line
// has every byte done.
void ExpectRisesTo(const std::vector<output::ByteProgress>& values, std::uint64_t total) {
  ASSERT_FALSE(values.empty());
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_GE(values[i].done, values[i - 1].done) << "line " << i;
    if (values[i - 1].total != 0) {
      EXPECT_EQ(values[i].total, values[i - 1].total) << "line " << i;
    }
  }
  EXPECT_EQ(values.back(), (output::ByteProgress{total, total}));
}

class MachineProgressE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    bdgen::Disc disc;
    // One clip that -r cuts (head, middle, end of 37,146,880 bytes) and one it copies whole.
    disc.clips = {{"00001", 100'000'000}, {"00002", 5'000'000}};
    disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}}, {}}};
    MakeDisc(source, disc);
  }
  TempFolder dir;
  fs::path source = dir.path() / "Disc";
};

TEST_F(MachineProgressE2eTest, EveryModeCountsItsStreamBytesToTheEnd) {
  // Anywhere among the parameters.
  auto result = RunEngine({"-F", "--gui-progress", "-t", (dir / "Share"), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(result.output.starts_with("Sarvo Start - Full structure + all files\r\n#progress ")) << result.output;
  EXPECT_TRUE(result.output.ends_with("#progress 25951040 25951040\r\n" + Report(0))) << result.output;
  ExpectRisesTo(MachineProgress(result.output), Chunk + 5'000'000);

  result = RunEngine({"--gui-progress", "-F", "-r", "-t", (dir / "Prepared"), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find('-', result.output.find("\r\n")), std::string::npos) << "a tick: " << result.output;
  ExpectRisesTo(MachineProgress(result.output), 2 * Chunk + 37'146'880 + 5'000'000);

  result = RunEngine({"-R", (dir / "Prepared"), "--gui-progress"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto lines = Lines(result.output);
  std::size_t progressLines = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].starts_with("Total-Progress: ")) continue;
    ++progressLines;
    EXPECT_TRUE(lines[i + 1].starts_with("#progress ")) << "line " << i << " of " << result.output;
  }
  EXPECT_GE(progressLines, 1u);
  EXPECT_EQ(MachineProgress(result.output).size(), progressLines);
  ExpectRisesTo(MachineProgress(result.output), 100'000'000);
  EXPECT_TRUE(result.output.ends_with("Total-Progress: 100% <> File-Progress: 100%\r\n#progress 100000000 100000000\r\n" +
                                      Report(0)));

  // Without the option, none of it.
  result = RunEngine({"-F", "-t", (dir / "Share2"), source.string()});
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.find("#progress"), std::string::npos) << result.output;
}

TEST_F(MachineProgressE2eTest, KeptWhenAParameterFileTakesThePlaceOfTheCommandLine) {
  const fs::path engine = EnginePath();
  const fs::path copy = dir.path() / engine.filename();
  fs::copy_file(engine, copy);
  WriteFile(dir / "params.txt", "-t\n" + (dir / "Share") + "\n" + source.string() + "\n");
  auto result = RunEngine({"--gui-progress", "/nowhere"}, {.program = copy.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ExpectRisesTo(MachineProgress(result.output), Chunk);

  // Named with "@" after the option, and the option as a line of the file.
  WriteFile(dir / "list.txt", "--gui-progress\n-t\n" + (dir / "Share2") + "\n" + source.string() + "\n");
  for (const auto& args : {std::vector<std::string>{"--gui-progress", "@" + (dir / "list.txt")},
                           std::vector<std::string>{"@" + (dir / "list.txt")}}) {
    result = RunEngine(args);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    ExpectRisesTo(MachineProgress(result.output), Chunk);
  }
}

// A prepared folder whose restore writes `count` x 2,095,104 bytes.
std::uint64_t MakeRestore(const fs::path& root, int count) {
  const fs::path stream = root / "BDMV/STREAM";
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM/00001"}) fs::create_directories(root / folder);
  constexpr std::uint64_t middle = 2'095'104;
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001.m2ts").string(), "a", 4096));
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_2.m2ts").string(), "b", middle));
  EXPECT_TRUE(bdgen::WriteClipFile((stream / "00001/00001_3.m2ts").string(), "c", 4096));
  const std::uint64_t size = 8192 + middle * static_cast<std::uint64_t>(count);
  WriteFile(stream / "restore.disc", std::to_string(size) + "\r\n00001 " + std::to_string(count) + " " +
                                         std::to_string(size) + "\r\n");
  return size;
}

// With a terminal to read keys from, the run loop waits for them, for the
// worker and for its ticks: it spends next to no processor time however long
// the worker copies. (The benchmark holds the figures.)
TEST(RunLoopE2eTest, RestsWhileTheWorkerCopies) {
  if (std::getenv("SARVO_ENGINE_LAUNCHER") != nullptr) GTEST_SKIP() << "the engine's threads are a launcher's";
  if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc to read a thread's processor time from";
  TempFolder dir;
  MakeRestore(dir.path() / "Prepared", 600);  // about 1.3 GB
  const auto start = std::chrono::steady_clock::now();
  const auto result = RunEngine({"-R", (dir / "Prepared")}, {.terminal = true});
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(result.exitCode, 0) << result.output;
  if (result.mainThreadSeconds < 0) GTEST_SKIP() << "/proc gives no scheduler statistics";
  std::printf("[ figures ] restore of 1.3 GB: %.3f s, run loop %.4f s of processor time\n", wall,
              result.mainThreadSeconds);
  // A loop that spins takes about as much as the worker, the whole wall
  // time; one that waits, a few milliseconds for the program's start and its
  // report (over 0.1 s under ThreadSanitizer on a busy machine).
  EXPECT_LT(result.mainThreadSeconds, 0.15 + 0.1 * wall);
}

// "e" and ENTER end a long restore at once, without waiting for the piece
// in hand or the disk.
TEST(RunLoopE2eTest, TypedEEndsALongRestoreQuickly) {
  // Wine's console takes a terminal's input only while a read waits.
  if (std::getenv("SARVO_ENGINE_LAUNCHER") != nullptr) GTEST_SKIP() << "the engine is run by a launcher";
  TempFolder dir;
  const std::uint64_t size = MakeRestore(dir.path() / "Prepared", 1500);  // about 3.1 GB
  const auto result =
      RunEngine({"-R", (dir / "Prepared")}, {.terminal = true, .typeAfter = "Total-Progress", .typed = "e\r"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_TRUE(result.output.ends_with("\n\rExit Code: -1\n\rSarvo done!\r\n")) << result.output;
  EXPECT_LT(fs::file_size(dir.path() / "Prepared/BDMV/STREAM/00001.m2ts"), size);
  std::printf("[ figures ] from the typed ENTER to the report's end: %.3f s\n", result.secondsAfterTyping);
  // The goal is 50 ms; the bound leaves room for a busy machine and the 50 ms
  // that the test itself takes to look at the output.
  EXPECT_LT(result.secondsAfterTyping, 1.0);
}

}  // namespace
}  // namespace sv::test
