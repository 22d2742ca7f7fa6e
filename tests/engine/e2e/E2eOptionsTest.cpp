// The engine's command line, parameter files and exit codes, end to end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/TempFolder.h"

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
                    InvalidCase{{"@missing.txt", "-q"}, "Invalid option at position 2: \"q\""},
                    // Option groups name no option; they used to pass and do nothing.
                    InvalidCase{{"-Fr", "src"}, "Invalid option at position 1: \"Fr\""},
                    InvalidCase{{"-rF", "-t", "T", "src"}, "Invalid option at position 1: \"rF\""},
                    InvalidCase{{"-hf"}, "Invalid option at position 1: \"hf\""},
                    InvalidCase{{"-f", "-Fz", "src"}, "Invalid option at position 2: \"z\""}));

// "/?" asks for the help on Windows, as its own programs take it; elsewhere
// it is a path like any other.
TEST(HelpE2eTest, SlashQuestionMarkOnWindows) {
  const auto result = RunEngine({"/?"});
  if (EnginePath().ends_with(".exe")) {
    EXPECT_EQ(result.output, HelpOutput() + Report(0));
    EXPECT_EQ(result.exitCode, 0);
  } else {
    EXPECT_EQ(result.exitCode, 1) << result.output;
  }
}

TEST(ParameterFileE2eTest, NamedFileMissingEmptyOrRelative) {
  TempFolder dir;
  WriteFile(dir / "empty.txt", "");
  WriteFile(dir / "list.txt", "-t\r\n" + (dir / "target") + "\r\n");
  fs::create_directories(dir.path() / "plain");

  auto result = RunEngine({"@missing.txt"}, {.workingFolder = dir.str()});
  EXPECT_EQ(result.output, "The params file could not be found.\r\n" + Report(7));
  EXPECT_EQ(result.exitCode, 7);

  result = RunEngine({"@"});
  EXPECT_EQ(result.exitCode, 7);

  result = RunEngine({"@empty.txt"}, {.workingFolder = dir.str()});
  EXPECT_EQ(result.output, "The params file is empty.\r\n" + Report(8));
  EXPECT_EQ(result.exitCode, 8);

  // A relative name is found from the current folder; the file's last line
  // was a value, so the source comes from the command line.
  result = RunEngine({"@list.txt", "plain"}, {.workingFolder = dir.str()});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start\r\n" + Report(2));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir.path() / "target"));
}

// A parameter file as Windows' editors and shells write it: UTF-8 with or
// without its mark, UTF-16 with its mark, CR LF, a value in double quotes.
struct EncodingCase {
  const char* name;
  std::string (*encode)(const std::string& utf8);
};

std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::u32string codes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    codes += code;
    i += static_cast<std::size_t>(length);
  }
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  const auto unit = [&](unsigned u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (char32_t code : codes) {
    if (code < 0x10000) {
      unit(code);
    } else {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return out;
}

class ParameterFileEncodingE2eTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(ParameterFileEncodingE2eTest, LinesAreReadAsText) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc ディスク 🎬";
  bdgen::Disc disc;
  disc.clips = {{"00001", 3'000'000}, {"00002", 1'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}}, {}}};
  MakeDisc(source, disc);
  // The target is relative to the working folder; on Windows its quotes go.
  const std::string text = "-m\r\n00002\r\n-t\r\n\"Ziel Ärger\"\r\n" + source.string() + "\r\n";
  WriteFile(dir / "list.txt", GetParam().encode(text));

  const auto result = RunEngine({"@list.txt"}, {.workingFolder = dir.str()});
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  const fs::path target = dir.path() / (EnginePath().ends_with(".exe") ? "Ziel Ärger" : "\"Ziel Ärger\"");
  EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM/00002.m2ts", "00002", 0, 1'000'000));
  EXPECT_FALSE(fs::exists(target / "BDMV/STREAM/00001.m2ts"));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ParameterFileEncodingE2eTest,
    testing::Values(EncodingCase{"Utf8", [](const std::string& t) { return t; }},
                    EncodingCase{"Utf8WithMark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
                    EncodingCase{"Utf16LittleEndian", [](const std::string& t) { return Utf16(t, false); }},
                    EncodingCase{"Utf16BigEndian", [](const std::string& t) { return Utf16(t, true); }}),
    [](const testing::TestParamInfo<EncodingCase>& param) { return std::string(param.param.name); });

// A parameter file that is there but cannot be read, or is no text: named,
// with the reason, and nothing is started (exit code 7; 9 for one too large).
struct UnreadableFileCase {
  const char* name;
  std::function<void(const fs::path& file)> make;
  int exitCode;
  std::string reason;  // on standard error; "" for the ones too large
};

class UnreadableParameterFileE2eTest : public testing::TestWithParam<UnreadableFileCase> {};

TEST_P(UnreadableParameterFileE2eTest, EndsNamingTheFile) {
  const UnreadableFileCase& c = GetParam();
  TempFolder dir;
  const fs::path file = dir.path() / "list.txt";
  c.make(file);
  const auto result = RunEngine({"@" + file.string(), (dir.path() / "Disc").string()}, {.timeoutSeconds = 60});
  EXPECT_FALSE(result.timedOut) << "the run waited on the file";
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
  EXPECT_EQ(result.output.find("Sarvo Start"), std::string::npos) << result.output;
  if (c.exitCode == 7) {
    EXPECT_EQ(result.output, "The params file could not be read.\r\n" + Report(7));
    EXPECT_EQ(result.errors, "The params file \"" + file.string() + "\" cannot be read: " + c.reason + "\r\n");
  } else {
    EXPECT_NE(result.output.find("The params file \"" + file.string() + "\" is larger than 1048576 bytes."),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(result.output.ends_with(Report(9)));
  }
}

const std::string NotText = "it is neither UTF-8 nor UTF-16 text with a byte-order mark";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableParameterFileE2eTest,
    testing::Values(
        UnreadableFileCase{"Folder", [](const fs::path& f) { fs::create_directory(f); }, 7,
                           EnginePath().ends_with(".exe") ? "it is a folder" : "Is a directory"},
        UnreadableFileCase{"Latin1", [](const fs::path& f) { WriteFile(f, "-t\r\nZ\xFCrich\r\n"); }, 7, NotText},
        UnreadableFileCase{"Utf16WithoutMark", [](const fs::path& f) { WriteFile(f, std::string("-\0f\0\r\0\n\0", 8)); },
                           7, NotText},
        UnreadableFileCase{"TooLarge", [](const fs::path& f) { WriteFile(f, std::string(1024 * 1024 + 1, '\n')); }, 9,
                           ""}),
    [](const testing::TestParamInfo<UnreadableFileCase>& param) { return std::string(param.param.name); });

// A FIFO would hold a reading open until a writer comes: it is told by its
// type, and never opened for reading. (Under wine the Windows engine's open
// of a host FIFO fails at once, with wine's reason.)
TEST(ParameterFileE2eTest, FifoIsRefusedWithoutWaiting) {
  TempFolder dir;
  const fs::path file = dir.path() / "params.fifo";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const auto result = RunEngine({"@" + file.string(), "src"}, {.timeoutSeconds = 30});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 7);
  EXPECT_EQ(result.output, "The params file could not be read.\r\n" + Report(7));
  const std::string named = "The params file \"" + file.string() + "\" cannot be read: ";
  if (EnginePath().ends_with(".exe"))
    EXPECT_TRUE(result.errors.starts_with(named) && result.errors.ends_with("\r\n")) << result.errors;
  else
    EXPECT_EQ(result.errors, named + "it is a FIFO, not a plain file\r\n");
}

// One that only its owner may read, beside an installed engine: run as
// another user (setpriv), the engine ends with 7 and the system's reason.
TEST(ParameterFileE2eTest, FileWithoutReadPermission) {
  if (EnginePath().ends_with(".exe")) GTEST_SKIP() << "wine runs as the host user, who owns the file";
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs root and setpriv to run the engine as another user";
  TempFolder dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path engine = dir.path() / fs::path(EnginePath()).filename();
  fs::copy_file(EnginePath(), engine);
  fs::permissions(engine, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  WriteFile(dir / "params.txt", "-f\n/nowhere\n");
  fs::permissions(dir.path() / "params.txt", fs::perms::owner_read | fs::perms::owner_write);
  const std::string launcher = dir / "as-nobody.sh";
  WriteFile(launcher, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"\n");
  fs::permissions(launcher, fs::perms::owner_all);

  ASSERT_EQ(setenv("SARVO_ENGINE_LAUNCHER", launcher.c_str(), 1), 0);
  const auto result = RunEngine({"/nowhere"}, {.program = engine.string()});
  unsetenv("SARVO_ENGINE_LAUNCHER");
  EXPECT_EQ(result.exitCode, 7) << result.output << result.errors;
  EXPECT_EQ(result.output, "The params file could not be read.\r\n" + Report(7));
  EXPECT_EQ(result.errors, "The params file \"" + (dir / "params.txt") + "\" cannot be read: Permission denied\r\n");
}

TEST(ParameterFileE2eTest, AutomaticParamsFileBesideTheProgram) {
  TempFolder dir;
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
  TempFolder dir;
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
  TempFolder dir;
  for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST"}) fs::create_directories(dir.path() / "src" / folder);
  const auto result = RunEngine({dir / "src"});
  EXPECT_EQ(WithoutTicks(result.output), "Sarvo Start\r\n" + Report(2));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir.path() / "src" / "Sarvo - src"));
}

TEST(StructureE2eTest, SourceThatIsAFileEndsWithCodeOne) {
  TempFolder dir;
  WriteFile(dir / "file", "x");
  EXPECT_EQ(RunEngine({dir / "file"}).exitCode, 1);
}

// A launcher (as wine is for the Windows engine) that its host kills after
// the engine has ended: the exit code is the one the engine's report names,
// and a launcher killed before the report runs the engine once more.
TEST(LauncherE2eTest, KilledLauncherTakesTheReportsExitCodeOrRunsAgain) {
  if (const char* given = std::getenv("SARVO_ENGINE_LAUNCHER"); given && *given)
    GTEST_SKIP() << "the engine runs under a launcher of its own here";
  TempFolder dir;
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
