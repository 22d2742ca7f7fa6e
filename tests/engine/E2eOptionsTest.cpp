// The engine's command line, parameter files and exit codes, end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "EngineRun.h"
#include "TempDir.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

std::string HelpOutput() { return ReadFile(fs::path(SARVO_TEST_DATA_DIR) / "help.txt") + "\r\n"; }

// A run that ended in the worker prints the start line and, when passes of
// the run loop came first, ticks.
std::string WithoutTicks(std::string output) {
  const std::string start = "Sarvo Start";
  const auto lineEnd = output.find("\r\n", output.find(start));
  if (lineEnd == std::string::npos) return output;
  const auto ticks = output.find_first_not_of('-', lineEnd + 2);
  output.erase(lineEnd + 2, (ticks == std::string::npos ? output.size() : ticks) - (lineEnd + 2));
  return output;
}

TEST(HelpE2eTest, NoParametersPrintsHelpThenWaitsForOneLine) {
  const auto result = RunEngine({}, {.stdinText = "\n"});
  EXPECT_EQ(result.output, HelpOutput() + Report(0));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.errors, "");
}

TEST(HelpE2eTest, EndOfInputReturnsAtOnce) {
  const auto result = RunEngine({}, {.timeoutSeconds = 20});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.output, HelpOutput() + Report(0));
}

TEST(HelpE2eTest, DashHWithOtherOptions) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"-f", "-h", "-t", "x", "/nowhere"}}) {
    const auto result = RunEngine(args);
    EXPECT_EQ(result.output, HelpOutput() + Report(0)) << testing::PrintToString(args);
    EXPECT_EQ(result.exitCode, 0);
  }
}

struct InvalidCase {
  std::vector<std::string> args;
  std::string report;
};

class InvalidOptionsE2eTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidOptionsE2eTest, ReportsAllErrorsWithCodeNine) {
  const auto result = RunEngine(GetParam().args);
  EXPECT_EQ(result.output, "Exception at 00000000: Exception:\n" + GetParam().report + ".\r\n" + Report(9));
  EXPECT_EQ(result.exitCode, 9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidOptionsE2eTest,
    testing::Values(InvalidCase{{"-x"}, "Invalid option at position 1: \"x\""},
                    InvalidCase{{"--full"}, "Invalid option at position 1: \"full\""},
                    InvalidCase{{"-"}, "Invalid option at position 1: \"-\""},
                    InvalidCase{{"-h", "-x"}, "Invalid option at position 2: \"x\""},
                    InvalidCase{{"-xy", "src"},
                                "Invalid option at position 1: \"x\"\r\nInvalid option at position 1: \"y\""},
                    InvalidCase{{"-t", "-dir", "src"},
                                "Invalid option at position 2: \"d\"\r\nInvalid option at position 2: \"i\""},
                    InvalidCase{{"@missing.txt", "-q"}, "Invalid option at position 2: \"q\""}));

TEST(ParameterFileE2eTest, NamedFileMissingEmptyOrRelative) {
  TempDir dir;
  WriteFile(dir / "empty.txt", "");
  WriteFile(dir / "list.txt", "-t\r\n" + (dir / "target") + "\r\n");
  fs::create_directories(dir.path() / "plain");

  auto result = RunEngine({"@missing.txt"}, {.workingDirectory = dir.str()});
  EXPECT_EQ(result.output, "The params file could not be found.\r\n" + Report(7));
  EXPECT_EQ(result.exitCode, 7);

  result = RunEngine({"@"});
  EXPECT_EQ(result.exitCode, 7);

  result = RunEngine({"@empty.txt"}, {.workingDirectory = dir.str()});
  EXPECT_EQ(result.output, "The params file is empty.\r\n" + Report(8));
  EXPECT_EQ(result.exitCode, 8);

  // A relative name is found from the current folder; the file's last line
  // was a value, so the source comes from the command line.
  result = RunEngine({"@list.txt", "plain"}, {.workingDirectory = dir.str()});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start\r\n" + Report(2));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
}

TEST(ParameterFileE2eTest, AutomaticParamsFileBesideTheProgram) {
  TempDir dir;
  const fs::path engine = EnginePath();
  const fs::path copy = dir.path() / engine.filename();
  fs::copy_file(engine, copy);
  fs::create_directories(dir.path() / "plain");

  // Present and not empty: it is used, and the command line's options are not.
  WriteFile(dir / "params.txt", "-f\n" + (dir / "plain") + "\n");
  auto result = RunEngine({"-r", "/nowhere"}, {.program = copy.string()});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start - Full structure\r\n" + Report(2));
  EXPECT_EQ(result.exitCode, 2);

  // No parameters at all: the help, and the file is not read.
  result = RunEngine({}, {.program = copy.string()});
  EXPECT_EQ(result.output, HelpOutput() + Report(0));

  // Empty: ignored.
  WriteFile(dir / "params.txt", "");
  result = RunEngine({"/nowhere"}, {.program = copy.string()});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start\r\n" + Report(1));
  EXPECT_EQ(result.exitCode, 1);
}

struct StartCase {
  std::vector<std::string> options;
  std::string startLine;
};

class StartLineE2eTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartLineE2eTest, MissingSourceEndsWithCodeOne) {
  TempDir dir;
  auto args = GetParam().options;
  args.push_back(dir / "missing");
  const auto result = RunEngine(args);
  EXPECT_EQ(WithoutTicks(result.output), GetParam().startLine + "\r\n" + Report(1));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartLineE2eTest,
                         testing::Values(StartCase{{}, "Sarvo Start"}, StartCase{{"-r"}, "Sarvo Start"},
                                         StartCase{{"-f", "-t", "x"}, "Sarvo Start - Full structure"},
                                         StartCase{{"-F", "-f"}, "Sarvo Start - Full structure + all files"},
                                         StartCase{{"-R", "-F"}, "Sarvo Start - Restore disc"}));

TEST(StructureE2eTest, FolderWithoutCompleteStructureEndsWithCodeTwo) {
  TempDir dir;
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST"}) fs::create_directories(dir.path() / "src" / folder);
  const auto result = RunEngine({dir / "src"});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start\r\n" + Report(2));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir.path() / "src" / "Sarvo - src"));
}

TEST(StructureE2eTest, SourceThatIsAFileEndsWithCodeOne) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  EXPECT_EQ(RunEngine({dir / "file"}).exitCode, 1);
}

// A launcher (as wine is for the Windows engine) that its host kills after
// the engine has ended: the exit code is the one the engine's report names,
// and a launcher killed before the report runs the engine once more.
TEST(LauncherE2eTest, KilledLauncherTakesTheReportsExitCodeOrRunsAgain) {
  if (const char* given = std::getenv("SARVO_ENGINE_LAUNCHER"); given && *given)
    GTEST_SKIP() << "the engine runs under a launcher of its own here";
  TempDir dir;
  const std::string runs = dir / "runs";
  // Runs the engine, then dies of SIGKILL; "early" dies instead of running it
  // on the first call only.
  const std::string killedAfter = dir / "killed-after.sh";
  WriteFile(killedAfter, "#!/bin/sh\n\"$@\"\nkill -9 $$\n");
  const std::string killedFirst = dir / "killed-first.sh";
  WriteFile(killedFirst, "#!/bin/sh\nif [ ! -e '" + runs + "' ]; then : > '" + runs +
                             "'; kill -9 $$; fi\nexec \"$@\"\n");
  fs::permissions(killedAfter, fs::perms::owner_all);
  fs::permissions(killedFirst, fs::perms::owner_all);

  ASSERT_EQ(setenv("SARVO_ENGINE_LAUNCHER", killedAfter.c_str(), 1), 0);
  const EngineResult missingSource = RunEngine({dir / "no such disc"});
  const EngineResult wrongOption = RunEngine({"-x", dir / "no such disc"});
  ASSERT_EQ(setenv("SARVO_ENGINE_LAUNCHER", killedFirst.c_str(), 1), 0);
  const EngineResult killedEarly = RunEngine({dir / "no such disc"});
  unsetenv("SARVO_ENGINE_LAUNCHER");

  EXPECT_EQ(missingSource.signal, 0);
  EXPECT_EQ(missingSource.exitCode, 1);
  EXPECT_EQ(wrongOption.signal, 0);
  EXPECT_EQ(wrongOption.exitCode, 9);
  EXPECT_TRUE(fs::exists(runs));
  EXPECT_EQ(killedEarly.signal, 0);
  EXPECT_EQ(killedEarly.exitCode, 1);
}

}  // namespace
}  // namespace sv::test
