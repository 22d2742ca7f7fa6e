/*
 * Drives the application's parameter handling in memory: TestApp records output, errors, exit code
 * and how often the help was shown, so no engine process is needed. Validation, the help check and
 * parsing are separate calls, each tested on its own app; parsing here runs without validation
 * before it. Parsed settings are copied into a comparable Settings value. Parameter files are
 * written to a temporary folder and reach the app either as "@file" or as params.txt beside the
 * executable path it is given.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/RecordingApp.h"
#include "app/Application.h"
#include "support/TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace sv {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

// The parameters after the program's name.
class TestApp : public test::RecordingApp {
 public:
  // Cases list just the parameters, and the program's name is put in front for them. The default
  // executable path lies in a folder that normally does not exist, so no params.txt is picked up
  // by accident.
  explicit TestApp(std::vector<std::string> args, std::string executable = "/nowhere/Sarvo")
      : RecordingApp(WithProgram(std::move(args)), std::move(executable)) {}

 private:
  // Static because it runs while the base class's argument is being built, when no object exists
  // yet to call a member on.
  static std::vector<std::string> WithProgram(std::vector<std::string> args) {
    args.insert(args.begin(), "Sarvo");
    return args;
  }
};

TEST(ExceptionReportTest, HasTheFixedForm) {
  EXPECT_EQ(ExceptionReport(0, "Exception", "Invalid option at position 1: \"x\""),
            "Exception at 00000000: Exception:\nInvalid option at position 1: \"x\".");
  // The address is padded to eight upper-case hexadecimal digits, and a message that already ends
  // with a full stop gets no second one.
  EXPECT_EQ(ExceptionReport(0x1234abcd, "Kind", "ends with a stop."), "Exception at 1234ABCD: Kind:\nends with a stop.");
  const std::string report = ExceptionReport(0, "Exception", std::string(400, 'm'));
  // The text before the message takes 34 characters, so 221 of the 400 letters remain and the
  // added stop falls away.
  EXPECT_EQ(report.size(), 255u);
  EXPECT_EQ(report.back(), 'm');  // cut after the full stop was added
}

struct ValidationCase {
  std::vector<std::string> args;
  // In order of position, without the full stop, which the report adds once after the last error.
  std::vector<std::string> errors;  // empty: valid
};

class ValidateOptionsTest : public testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateOptionsTest, CollectsEveryError) {
  TestApp app(GetParam().args);
  const bool valid = app.ValidateOptions();
  const auto& errors = GetParam().errors;
  EXPECT_EQ(valid, errors.empty());
  // A valid command line leaves no trace: nothing is printed and the exit code stays 0.
  if (errors.empty()) {
    EXPECT_EQ(app.output, "");
    EXPECT_EQ(app.ExitCode(), 0);
    return;
  }
  std::string message;
  // Errors are separated by a line break, not ended by one. For "-xy" the report holds two lines,
  // and only the second has the full stop.
  for (const auto& error : errors) message += (message.empty() ? "" : "\r\n") + error;
  EXPECT_EQ(app.output, "Exception at 00000000: Exception:\n" + message + ".\r\n");
  EXPECT_EQ(app.ExitCode(), 9);
}

// Positions count from 1. Validation does not treat the parameter after "-t" as a value: "-dir"
// there is reported for "d" and "i", while "r" passes as an option letter, and "-Fr" after "-t" is
// reported as well. Long options are named without their dashes and without "=" and what follows.
// Empty parameters and "@file" pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateOptionsTest,
    testing::Values(
        ValidationCase{{"-x"}, {"Invalid option at position 1: \"x\""}},
        ValidationCase{{"--full"}, {"Invalid option at position 1: \"full\""}},
        ValidationCase{{"-f", "--full=yes"}, {"Invalid option at position 2: \"full\""}},
        ValidationCase{{"-"}, {"Invalid option at position 1: \"-\""}},
        ValidationCase{{"-fx"}, {"Invalid option at position 1: \"x\""}},
        ValidationCase{{"-xy"}, {"Invalid option at position 1: \"x\"", "Invalid option at position 1: \"y\""}},
        ValidationCase{{"-t", "-dir", "src"}, {"Invalid option at position 2: \"d\"", "Invalid option at position 2: \"i\""}},
        ValidationCase{{"-h", "-x"}, {"Invalid option at position 2: \"x\""}},
        // A group of option letters names no option: it is reported whole,
        // as a long option is; one with other letters, by those letters.
        ValidationCase{{"-Fr", "src"}, {"Invalid option at position 1: \"Fr\""}},
        ValidationCase{{"-rF", "src"}, {"Invalid option at position 1: \"rF\""}},
        ValidationCase{{"-hf"}, {"Invalid option at position 1: \"hf\""}},
        ValidationCase{{"-f", "-t", "-Fr", "src"}, {"Invalid option at position 3: \"Fr\""}},
        ValidationCase{{"-fr", "-hmpfFtrR", "", "@file", "src"},
                       {"Invalid option at position 1: \"fr\"", "Invalid option at position 2: \"hmpfFtrR\""}},
        ValidationCase{{"-Fz"}, {"Invalid option at position 1: \"z\""}},
        ValidationCase{{"-f", "-F", "-r", "-R", "-h", "-t", "T", "-p", "1", "-m", "2", "", "@file", "src"}, {}},
        ValidationCase{{"-f", "-t", "X", "-p", "00001,00002", "-m", "00003", "D:\\Disc"}, {}},
        // The front-ends' option is no error, and the others keep their positions.
        ValidationCase{{"--gui-progress", "-f", "src"}, {}},
        ValidationCase{{"-f", "--gui-progress", "-x", "--gui-progress", "-y"},
                       {"Invalid option at position 3: \"x\"", "Invalid option at position 5: \"y\""}},
        ValidationCase{{"--gui-progress=1"}, {"Invalid option at position 1: \"gui-progress\""}}));

TEST(ValidateOptionsTest, NoParametersShowsHelpAndKeepsStatusZero) {
  TestApp app({});
  // False means that the run must not go on, not that something failed: the exit code stays 0.
  EXPECT_FALSE(app.ValidateOptions());
  EXPECT_EQ(app.helpShown, 1);
  EXPECT_EQ(app.ExitCode(), 0);
}

TEST(ValidateOptionsTest, TheFrontEndsOptionAloneShowsHelp) {
  // The option does not count as a parameter, so this must behave like an empty command line.
  TestApp app({"--gui-progress"});
  EXPECT_FALSE(app.ValidateOptions());
  EXPECT_EQ(app.helpShown, 1);
  EXPECT_EQ(app.ExitCode(), 0);
}

TEST(HelpRequestedTest, OnlyAWholeDashH) {
  // Asking also shows the help when the answer is yes, hence the check of the counter. "-h" counts
  // at any position, but not inside a group and not as a capital. For "/?" the expected answer
  // follows the platform's own switch, so the same rows hold everywhere.
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"-h"}, true}, {{"-f", "-h", "src"}, true}, {{"-hf"}, false}, {{"-H"}, false}, {{"src"}, false},
           // "/?" is Windows' own way to ask; elsewhere it is a path.
           {{"/?"}, !PlatformHelpSwitch().empty()}, {{"-f", "/?"}, !PlatformHelpSwitch().empty()}}) {
    TestApp app(args);
    EXPECT_EQ(app.HelpRequested(), expected) << testing::PrintToString(args);
    EXPECT_EQ(app.helpShown, expected ? 1 : 0);
  }
}

// The tests name fields with designated initialisers, which must follow the order of declaration.
// Fields left out keep their defaults, so a row states just what differs from an empty command
// line.
struct Settings {
  std::string source, target, playlists, clips;
  bool full = false, fullFiles = false, prepare = false, restore = false;
  // Compares all fields, so a case also fails when a setting it does not mention was changed.
  bool operator==(const Settings&) const = default;
  // Lets the test library print readable values when a comparison fails.
  friend std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << "source=" << s.source << " target=" << s.target << " p=" << s.playlists << " m=" << s.clips
               << " f=" << s.full << " F=" << s.fullFiles << " r=" << s.prepare << " R=" << s.restore;
  }
};

Settings Of(const Application& app) {
  const sv::RunChoice& s = app.ParsedChoice();
  // Filled by position: the order must match the fields of Settings. Swapping two of the flags
  // would still compile.
  return {s.source, s.target, s.playlists, s.clips, s.fullStructure, s.allClips, s.prepareRestore, s.restore};
}

struct WalkCase {
  std::vector<std::string> args;
  Settings expected;
};

class ParameterWalkTest : public testing::TestWithParam<WalkCase> {};

TEST_P(ParameterWalkTest, ChoosesSettingsAndSource) {
  TestApp app(GetParam().args);
  // Called without validating first, so a group such as "-fr" reaches the parser. There it sets
  // nothing instead of being refused.
  ASSERT_TRUE(app.ParseParameters());
  EXPECT_EQ(Of(app), GetParam().expected);
}

// The last parameter is the source unless it is the value of an option before it. So "-f -t X" has
// no source, while in "-t X -f" the last one is both source and option. A final "-t" has no value
// left and becomes the source. An option takes the next parameter whatever it looks like: "-t -f
// src" sets the target to "-f" and leaves the full flag off. Of two "-t", the later wins. "-f "
// with a blank is no option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterWalkTest,
    testing::Values(
        WalkCase{{"-f", "-t", "X"}, {.source = "", .target = "X", .full = true}},
        WalkCase{{"-t", "X", "-f"}, {.source = "-f", .target = "X", .full = true}},
        WalkCase{{"-f", "-t"}, {.source = "-t", .target = "", .full = true}},
        WalkCase{{"-t", "A", "-t", "B", "src"}, {.source = "src", .target = "B"}},
        WalkCase{{"-fr", "src"}, {.source = "src"}},
        WalkCase{{"-t", "-f", "src"}, {.source = "src", .target = "-f"}},
        WalkCase{{"-p", "00001,00002", "-m", "00003", "-F", "-r", "-R", "src"},
                 {.source = "src", .playlists = "00001,00002", .clips = "00003", .fullFiles = true, .prepare = true,
                  .restore = true}},
        WalkCase{{"-f ", "src"}, {.source = "src"}},
        WalkCase{{"", "src"}, {.source = "src"}},
        WalkCase{{"-t", "X", "--gui-progress", "src"}, {.source = "src", .target = "X"}},
        WalkCase{{"-f", "src", "--gui-progress"}, {.source = "src", .full = true}}));

// The test library builds a new fixture for each test, so files do not carry over from one to the
// next.
class ParameterFileTest : public testing::Test {
 protected:
  TempFolder dir;
};

TEST_F(ParameterFileTest, NamedFileMissingOrEmpty) {
  {
    TestApp app({"@" + (dir / "missing.txt")});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 7);
    EXPECT_EQ(app.output, "The params file could not be found.\r\n");
  }
  {
    // A lone "@" still counts as naming a file, one with an empty name, rather than as a source.
    TestApp app({"@"});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 7);
  }
  test::WriteFile(dir / "empty.txt", "");
  {
    // A named file must give something, so an empty one ends the run with code 8. Beside the
    // executable an empty params.txt is passed over instead.
    TestApp app({"@" + (dir / "empty.txt")});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 8);
    EXPECT_EQ(app.output, "The params file is empty.\r\n");
  }
}

struct FileCase {
  std::string contents;
  std::vector<std::string> extraArgs;  // after the "@file" parameter
  // The source "<at>" stands for the "@file" parameter itself, whose path is known only once the
  // folder exists.
  Settings expected;
};

class NamedParameterFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(NamedParameterFileTest, LinesAreParameters) {
  TempFolder dir;
  const std::string file = dir / "list.txt";
  test::WriteFile(file, GetParam().contents);
  std::vector<std::string> args{"@" + file};
  args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
  TestApp app(args);
  // The named file is in the first parameter; the extra ones follow it and matter when the file
  // supplies no source.
  ASSERT_TRUE(app.ParseParameters());
  Settings expected = GetParam().expected;
  if (expected.source == "<at>") expected.source = "@" + file;
  EXPECT_EQ(Of(app), expected);
}

// The file's last line is the source unless it is empty or an option's value; then the command
// line's last parameter is used, which is "@file" itself if nothing follows. So "-t" and "T" leave
// the source to the command line, while a final "-f" is taken as the source. Line feed, carriage
// return or both end a line. Blanks are kept, and "-f" in quotes is no option. The UTF-16 literals
// carry explicit lengths because they contain zero bytes; the pair D83C DFAC must come out as one
// four-byte UTF-8 character.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameterFileTest,
    testing::Values(
        FileCase{"-f\r\n-t\r\nT\r\nS\r\n", {}, {.source = "S", .target = "T", .full = true}},
        FileCase{"-f\n-t\nT", {"D:\\Disc"}, {.source = "D:\\Disc", .target = "T", .full = true}},
        FileCase{"-t\rT\r-f", {"D:\\Disc"}, {.source = "-f", .target = "T", .full = true}},
        FileCase{"-t\nT", {}, {.source = "<at>", .target = "T"}},
        FileCase{"-f\n\n", {"D:\\Disc"}, {.source = "D:\\Disc", .full = true}},
        FileCase{"-f \nS", {}, {.source = "S"}},
        FileCase{"\"-f\"\nS", {}, {.source = "S"}},
        FileCase{"\xEF\xBB\xBF-f\nS", {}, {.source = "S", .full = true}},
        // UTF-16 with its byte-order mark, as Windows' editors and shells write it.
        FileCase{std::string("\xFF\xFE-\0f\0\r\0\n\0S\0\xE9\0\r\0\n\0", 16), {}, {.source = "S\xC3\xA9", .full = true}},
        FileCase{std::string("\xFE\xFF\0-\0t\0\r\0T\0\r\xD8\x3C\xDF\xAC", 16), {"D"}, {.source = "\xF0\x9F\x8E\xAC", .target = "T"}},
        // Where names cannot hold a double quote, a line wholly in them is
        // the text inside; elsewhere lines stay as they are.
        FileCase{"-t\n\"T a\"\n\"S b\"\n", {},
                 NamesMayHoldQuotes() ? Settings{.source = "\"S b\"", .target = "\"T a\""}
                                      : Settings{.source = "S b", .target = "T a"}},
        FileCase{"\"S\"b\"\n", {}, {.source = "\"S\"b\""}},
        FileCase{"\"\n", {}, {.source = "\""}}));

// A parameter file that is there but gives no parameters: it is named, with
// the reason, and the run ends before anything starts.
struct UnreadableCase {
  const char* name;
  // An empty path means that the case cannot be set up for this user, and the test is then
  // skipped.
  std::function<std::string(const TempFolder& dir)> make;  // returns the file's path
  // 7 where the file cannot be read as text, 9 where it is read but breaks a size limit or names a
  // wrong option.
  int exitCode;
  std::string output;  // "<path>" stands for the file's path
  // Kept apart from the output: for code 7 the output has a fixed sentence, and the path and
  // reason appear here. For code 9 this stays empty and the report in the output carries both.
  std::string errors;
};

class UnreadableParameterFileTest : public testing::TestWithParam<UnreadableCase> {};

std::string Named(std::string text, const std::string& path) {
  // The search goes on behind the inserted path, so a path that itself contained "<path>" could
  // not make the loop run for ever.
  for (auto at = text.find("<path>"); at != std::string::npos; at = text.find("<path>", at + path.size()))
    text.replace(at, 6, path);
  return text;
}

TEST_P(UnreadableParameterFileTest, EndsTheRunNamingTheFile) {
  TempFolder dir;
  const std::string path = GetParam().make(dir);
  if (path.empty()) GTEST_SKIP() << "root reads a file without permissions";
  // Both ways to reach a file must end alike. The first pass names it with "@", the second finds
  // it beside the executable.
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "params.txt");
    // The automatic file is params.txt beside the program.
    const std::string file = named ? path : dir / "params.txt";
    // Renaming keeps the file's kind and permissions, so a FIFO or an unreadable file needs no
    // second setup.
    if (!named) fs::rename(path, file);
    // "src" is there in both passes, so the failure cannot come from a missing source.
    TestApp app(named ? std::vector<std::string>{"@" + file, "src"} : std::vector<std::string>{"src"},
                dir / "Sarvo");
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), GetParam().exitCode);
    EXPECT_EQ(app.output, Named(GetParam().output, file));
    EXPECT_EQ(app.errors, Named(GetParam().errors, file));
    if (!named) fs::rename(file, path);
  }
}

std::string Make(const TempFolder& dir, const std::string& bytes) {
  const std::string path = dir / "list.txt";
  test::WriteFile(path, bytes);
  return path;
}

const std::string NoText = "The params file could not be read.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableParameterFileTest,
    testing::Values(
        UnreadableCase{"Folder",
                       [](const TempFolder& d) {
                         fs::create_directory(d / "list.txt");
                         return d / "list.txt";
                       },
                       7, NoText, "The params file \"<path>\" cannot be read: Is a directory\r\n"},
        UnreadableCase{"Fifo",
                       [](const TempFolder& d) {
                         // Opening a FIFO for reading normally waits for a writer, so the app has
                         // to recognise its kind instead of just reading. EXPECT is used because
                         // ASSERT needs a function that returns nothing.
                         EXPECT_EQ(mkfifo((d / "list.txt").c_str(), 0600), 0);
                         return d / "list.txt";
                       },
                       7, NoText, "The params file \"<path>\" cannot be read: it is a FIFO, not a plain file\r\n"},
        UnreadableCase{"NoPermission",
                       [](const TempFolder& d) {
                         if (geteuid() == 0) return std::string();
                         const std::string path = Make(d, "-f\nS\n");
                         fs::permissions(path, fs::perms::none);
                         return path;
                       },
                       7, NoText, "The params file \"<path>\" cannot be read: Permission denied\r\n"},
        UnreadableCase{"Latin1", [](const TempFolder& d) { return Make(d, "-t\nZ\xFCrich\nS\n"); }, 7, NoText,
                       "The params file \"<path>\" cannot be read: it is neither UTF-8 nor UTF-16 text with a "
                       "byte-order mark\r\n"},
        UnreadableCase{"Utf16WithoutMark", [](const TempFolder& d) { return Make(d, std::string("-\0f\0\n\0", 6)); }, 7,
                       NoText,
                       "The params file \"<path>\" cannot be read: it is neither UTF-8 nor UTF-16 text with a "
                       "byte-order mark\r\n"},
        UnreadableCase{"Utf16CutShort", [](const TempFolder& d) { return Make(d, std::string("\xFF\xFE-\0f", 5)); }, 7,
                       NoText,
                       "The params file \"<path>\" cannot be read: it is neither UTF-8 nor UTF-16 text with a "
                       "byte-order mark\r\n"},
        UnreadableCase{"Utf16LoneSurrogate",
                       [](const TempFolder& d) { return Make(d, std::string("\xFF\xFE\x3C\xD8S\0", 6)); }, 7, NoText,
                       "The params file \"<path>\" cannot be read: it is neither UTF-8 nor UTF-16 text with a "
                       "byte-order mark\r\n"},
        UnreadableCase{"LargerThanOneMebibyte",
                       [](const TempFolder& d) { return Make(d, std::string(1024 * 1024 + 1, '\n')); }, 9,
                       "Exception at 00000000: Exception:\nThe params file \"<path>\" is larger than 1048576 bytes.\r\n",
                       ""},
        // A group of option letters names no option in a file either; a
        // value that looks like one is still a value.
        UnreadableCase{"OptionGroupOnALine", [](const TempFolder& d) { return Make(d, "-t\n-Fr\n-f\n-rF\nS\n"); }, 9,
                       "Exception at 00000000: Exception:\nInvalid option on line 4 of the params file \"<path>\": "
                       "\"rF\".\r\n",
                       ""},
        UnreadableCase{"LineLongerThan64KiB",
                       [](const TempFolder& d) { return Make(d, "-f\n" + std::string(64 * 1024 + 1, 'x') + "\nS\n"); }, 9,
                       "Exception at 00000000: Exception:\nLine 2 of the params file \"<path>\" is longer than 65536 "
                       "bytes.\r\n",
                       ""}),
    [](const testing::TestParamInfo<UnreadableCase>& param) { return std::string(param.param.name); });

// The counterpart of the two size cases above: exactly 1048576 bytes, with one line of exactly
// 65536, must still be accepted.
TEST(ParameterFileBoundsTest, FilesAndLinesAtTheBoundsAreRead) {
  TempFolder dir;
  const std::string line = std::string(64 * 1024, 'x');
  std::string contents = "-t\n" + line + "\n";
  // "-t", the long line and their line ends take 65540 bytes. With 2 kept for the final "S" line,
  // 983034 empty lines fill the rest, and they must not disturb the target or the source.
  contents += std::string(1024 * 1024 - contents.size() - 2, '\n') + "S\n";
  ASSERT_EQ(contents.size(), 1024u * 1024u);
  test::WriteFile(dir / "list.txt", contents);
  TestApp app({"@" + (dir / "list.txt")});
  ASSERT_TRUE(app.ParseParameters()) << app.output;
  EXPECT_EQ(app.ParsedChoice().target, line);
  EXPECT_EQ(app.ParsedChoice().source, "S");
}

// The blocks run in order on one folder, where params.txt is first absent, then empty, then
// filled.
TEST_F(ParameterFileTest, AutomaticFileBesideTheExecutable) {
  const std::string executable = dir / "Sarvo";
  {
    TestApp app({"-t", "X", "D:\\Disc"}, executable);  // no params.txt: the command line counts
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "X"}));
  }
  test::WriteFile(dir / "params.txt", "");
  {
    TestApp app({"-t", "X", "D:\\Disc"}, executable);  // an empty one is ignored
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "X"}));
    EXPECT_EQ(app.ExitCode(), 0);
  }
  test::WriteFile(dir / "params.txt", "-f\n-t\nFromFile\n");
  {
    // The file ends with the value of "-t", so the source still comes from the command line
    // although its "-t" and "-r" have no effect.
    TestApp app({"-t", "X", "-r", "D:\\Disc"}, executable);  // the file wins; options are not applied
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "FromFile", .full = true}));
  }
  {
    TestApp app({"", "D:\\Disc"}, executable);  // an empty first parameter names no file
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(app.ParsedChoice().target, "FromFile");
  }
}

// Exactly 100 is written without a decimal, so it differs from 99.96, which rounds to "100.0".
// Values above 100 are not capped, and the separator is passed in rather than taken from the
// locale.
TEST(FormatPercentTest, OneDecimalWithTheUsersSeparator) {
  EXPECT_EQ(FormatPercent(100.0f, "."), "100");
  EXPECT_EQ(FormatPercent(99.96f, "."), "100.0");
  EXPECT_EQ(FormatPercent(99.96f, ","), "100,0");
  EXPECT_EQ(FormatPercent(0.0f, ","), "0,0");
  EXPECT_EQ(FormatPercent(8.44f, "."), "8.4");
  EXPECT_EQ(FormatPercent(250.0f, "."), "250.0");
}

TEST(HelpTextTest, EndsAsDocumented) {
  const std::string help = HelpText;
  EXPECT_TRUE(help.starts_with("Sarvo\r\n-----"));
  EXPECT_TRUE(help.ends_with("this restores the file size of all m2ts files\r\n\r\n"));
  // The blank before the line end belongs to the expected text, here and in the exit code line
  // below.
  EXPECT_NE(help.find("-r > Prepare disc restore: this mode split the m2ts files in 3 chunks \r\n"), std::string::npos);
  EXPECT_NE(help.find("\r\n9 - wrong parameters \r\n"), std::string::npos);
  // Every line feed follows a carriage return.
  for (std::size_t i = 0; i < help.size(); ++i)
    if (help[i] == '\n') {
      // Stops at the first bare line feed and gives its offset, instead of failing once for each
      // line.
      ASSERT_EQ(help[i - 1], '\r') << "at " << i;
    }
}

}  // namespace
}  // namespace sv
