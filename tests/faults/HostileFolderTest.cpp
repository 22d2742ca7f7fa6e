// Folders handed over by someone else may hold things that are not plain
// files where the engine expects clips, chunks or navigation files. A named
// pipe there has no writer: opening it for reading would wait for ever.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

struct PipeCase {
  const char* name;
  bool prepared;                     // the folder is a prepared one, restored
  std::string pipe;                  // below the folder: replaced by a named pipe
  std::vector<std::string> options;  // before the folder
  int exitCode;
  std::string failure;               // "" for none; else the message with "%s" for the pipe's path
};

class NamedPipeTest : public testing::TestWithParam<PipeCase> {};

TEST_P(NamedPipeTest, EndsWithoutWaitingForAWriter) {
  const auto& c = GetParam();
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  bdgen::Disc disc;
  disc.clips = {{"00001", 100'000'000}, {"00002", 3'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}}, {}}};
  MakeDisc(source, disc);
  fs::path folder = source;
  if (c.prepared) {
    ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", prepared.string(), source.string()}).exitCode, 0);
    folder = prepared;
  }
  const fs::path pipe = folder / c.pipe;
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);

  auto args = c.options;
  if (!c.prepared) args.insert(args.end(), {"-t", (dir.path() / "Target").string()});
  args.push_back(folder.string());
  FaultOptions options;
  options.timeoutSeconds = 20;
  const auto result = RunFaulted(args, options);
  ASSERT_FALSE(result.timedOut) << "the engine waited for the pipe";
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
  if (c.failure.empty()) {
    EXPECT_TRUE(result.output.ends_with(Report(c.exitCode))) << result.output;
  } else {
    const auto at = c.failure.find("%s");
    EXPECT_TRUE(IsFailureReport(result.output, c.failure.substr(0, at) + pipe.string() + c.failure.substr(at + 2)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, NamedPipeTest,
    testing::Values(
        PipeCase{"ChosenClip", false, "BDMV/STREAM/00002.m2ts", {"-m", "00002"}, 99, "Unable to open file \"%s\""},
        PipeCase{"Playlist", false, "BDMV/PLAYLIST/00000.mpls", {"-p", "00000"}, 99, "Unable to open file \"%s\""},
        PipeCase{"NavigationFile", false, "BDMV/CLIPINF/00001.clpi", {"-m", "00002"}, 99, "Unable to open file \"%s\""},
        // Refused before anything moves.
        PipeCase{"MiddleChunk", true, "BDMV/STREAM/00001/00001_2.m2ts", {"-R"}, 99, "Chunk file \"%s\" is not a plain file"},
        PipeCase{"RestoreFile", true, "BDMV/STREAM/restore.disc", {"-R"}, 99, "Unable to open file \"%s\""}),
    [](const testing::TestParamInfo<PipeCase>& param) { return param.param.name; });

}  // namespace
}  // namespace sv::test

namespace sv::test {
namespace {

// A restore.disc of 26 bytes asks for an empty middle chunk two thousand
// million times: nothing is to be written, and the restore must not spend
// minutes doing it.
TEST(HostileRestoreFileTest, HugeCountOfAnEmptyMiddleChunkEndsAtOnce) {
  TempFolder dir;
  const fs::path stream = dir.path() / "Prepared/BDMV/STREAM";
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST", "BDMV/STREAM/00005"})
    fs::create_directories(dir.path() / "Prepared" / folder);
  ASSERT_TRUE(bdgen::WriteClipFile((stream / "00005.m2ts").string(), "head", 1000));
  WriteFile(stream / "00005/00005_2.m2ts", "");
  ASSERT_TRUE(bdgen::WriteClipFile((stream / "00005/00005_3.m2ts").string(), "end", 300));
  WriteFile(stream / "restore.disc", "1300\r\n00005 2147483647 1300\r\n");

  FaultOptions options;
  options.timeoutSeconds = 20;
  const auto result = RunFaulted({"-R", (dir.path() / "Prepared").string()}, options);
  ASSERT_FALSE(result.timedOut) << "still replaying the empty chunk";
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(stream / "00005.m2ts"), 1300u);
  EXPECT_EQ(bdgen::FirstMismatch((stream / "00005.m2ts").string(), 1000, "end", 0, 300), -1);
}

}  // namespace
}  // namespace sv::test
