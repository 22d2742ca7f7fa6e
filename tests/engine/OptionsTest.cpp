/*
 * Checks how the application turns command-line words and parameter files into settings, exit
 * codes and console text. Most checks are tables: a case lists parameters, a fresh TestApp is
 * built from them, one of ValidateOptions, HelpRequested or ParseParameters runs, and then its
 * result is compared along with the recorded output, the help counter, the exit code or the parsed
 * settings. The parameter file tests write real files into a temporary folder first, since the
 * application finds them by path. The last tests call the free functions for percentages and help
 * text directly.
 */
#include <gtest/gtest.h>

#include "RecordingApp.h"
#include "Application.h"
#include "TempDir.h"

namespace sv {
namespace {

using test::TempDir;

// The parameters after the program's name.
class TestApp : public test::RecordingApp {
 public:
  // The default executable lies in a folder that should not exist, so no params.txt beside it can
  // slip into a test that does not ask for one.
  explicit TestApp(std::vector<std::string> args, std::string executable = "/nowhere/Sarvo")
      : RecordingApp(WithProgram(std::move(args)), std::move(executable)) {}

 private:
  // Fills the place of the program's name, so that position 1 in an error message is the first
  // parameter that a case lists.
  static std::vector<std::string> WithProgram(std::vector<std::string> args) {
    args.insert(args.begin(), "Sarvo");
    return args;
  }
};

TEST(ExceptionReportTest, HasTheFixedForm) {
  // The address is padded to eight upper-case hex digits, and a full stop is added only where the
  // message does not already end in one.
  EXPECT_EQ(ExceptionReport(0, "Exception", "Invalid option at position 1: \"x\""),
            "Exception at 00000000: Exception:\nInvalid option at position 1: \"x\".");
  EXPECT_EQ(ExceptionReport(0x1234abcd, "Kind", "ends with a stop."), "Exception at 1234ABCD: Kind:\nends with a stop.");
  // The whole report is held to 255 characters. Header, 400 letters and full stop exceed that, so
  // the end is lost and the last character left is a letter.
  const std::string report = ExceptionReport(0, "Exception", std::string(400, 'm'));
  EXPECT_EQ(report.size(), 255u);
  EXPECT_EQ(report.back(), 'm');  // cut after the full stop was added
}

// One command line and the errors it must raise, in the order in which they are reported.
struct ValidationCase {
  std::vector<std::string> args;
  std::vector<std::string> errors;  // empty: valid
};

// The instantiated suite is registered as Cases/ValidateOptionsTest, so the plain tests further
// down can use the same name without a clash.
class ValidateOptionsTest : public testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateOptionsTest, CollectsEveryError) {
  TestApp app(GetParam().args);
  const bool valid = app.ValidateOptions();
  const auto& errors = GetParam().errors;
  EXPECT_EQ(valid, errors.empty());
  // Valid parameters must leave no trace: nothing printed and the exit code still 0.
  if (errors.empty()) {
    EXPECT_EQ(app.output, "");
    EXPECT_EQ(app.ExitCode(), 0);
    return;
  }
  // All errors share one report: CR LF stands between them and the full stop follows only the
  // last. For "-xy" the line for "x" ends without a stop and the line for "y" with one.
  std::string message;
  for (const auto& error : errors) message += (message.empty() ? "" : "\r\n") + error;
  EXPECT_EQ(app.output, "Exception at 00000000: Exception:\n" + message + ".\r\n");
  EXPECT_EQ(app.ExitCode(), 9);
}

// A single dash is read letter by letter, so "-dir" reports "d" and "i" but not "r", which is an
// option. Its position is 2 although it follows "-t": validation does not treat it as that
// option's value. Long options are reported by name without "=yes". Empty parameters, "@file" and
// plain words pass.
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
        ValidationCase{{"-fr", "-hmpfFtrR", "", "@file", "src"}, {}},
        ValidationCase{{"-f", "-t", "X", "-p", "00001,00002", "-m", "00003", "D:\\Disc"}, {}},
        // The front-ends' option is no error, and the others keep their positions.
        ValidationCase{{"--gui-progress", "-f", "src"}, {}},
        ValidationCase{{"-f", "--gui-progress", "-x", "--gui-progress", "-y"},
                       {"Invalid option at position 3: \"x\"", "Invalid option at position 5: \"y\""}},
        ValidationCase{{"--gui-progress=1"}, {"Invalid option at position 1: \"gui-progress\""}}));

// A false result is not always an error: here it comes with the help text and exit code 0, where
// wrong options give 9.
TEST(ValidateOptionsTest, NoParametersShowsHelpAndKeepsStatusZero) {
  TestApp app({});
  EXPECT_FALSE(app.ValidateOptions());
  EXPECT_EQ(app.helpShown, 1);
  EXPECT_EQ(app.ExitCode(), 0);
}

// This option is left out before the parameters are counted, so alone it equals an empty command
// line.
TEST(ValidateOptionsTest, TheFrontEndsOptionAloneShowsHelp) {
  TestApp app({"--gui-progress"});
  EXPECT_FALSE(app.ValidateOptions());
  EXPECT_EQ(app.helpShown, 1);
  EXPECT_EQ(app.ExitCode(), 0);
}

// The comparison covers the whole parameter and its case, so "-hf" passes validation as two
// letters but does not ask for help. The call shows the help itself, once, even if "-h" is not the
// first parameter.
TEST(HelpRequestedTest, OnlyAWholeDashH) {
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"-h"}, true}, {{"-f", "-h", "src"}, true}, {{"-hf"}, false}, {{"-H"}, false}, {{"src"}, false}}) {
    TestApp app(args);
    EXPECT_EQ(app.HelpRequested(), expected) << testing::PrintToString(args);
    EXPECT_EQ(app.helpShown, expected ? 1 : 0);
  }
}

// A flat copy of the parsed settings that can be compared and printed. Inside this unnamed
// namespace the short name means this struct, while sv::Settings still names the application's own
// type.
struct Settings {
  std::string source, target, playlists, clips;
  bool full = false, fullFiles = false, prepare = false, restore = false;
  bool operator==(const Settings&) const = default;
  // GoogleTest prints both sides of a failed comparison through this operator.
  friend std::ostream& operator<<(std::ostream& out, const Settings& s) {
    return out << "source=" << s.source << " target=" << s.target << " p=" << s.playlists << " m=" << s.clips
               << " f=" << s.full << " F=" << s.fullFiles << " r=" << s.prepare << " R=" << s.restore;
  }
};

// The values are matched by position, so their order must follow the members above. Two swapped
// strings or flags would still compile.
Settings Of(const Application& app) {
  const sv::Settings& s = app.ParsedSettings();
  return {s.source, s.target, s.playlists, s.clips, s.fullStructure, s.allClips, s.prepareRestore, s.restore};
}

struct WalkCase {
  std::vector<std::string> args;
  Settings expected;
};

class ParameterWalkTest : public testing::TestWithParam<WalkCase> {};

// Parses without calling ValidateOptions first, so the walk is tested on its own.
TEST_P(ParameterWalkTest, ChoosesSettingsAndSource) {
  TestApp app(GetParam().args);
  ASSERT_TRUE(app.ParseParameters());
  EXPECT_EQ(Of(app), GetParam().expected);
}

// The last parameter is the source unless an option took it as its value: "-t X -f" sets full and
// also gives the source "-f", while "-f -t X" leaves the source empty. An option's value is taken
// unseen, so "-t -f src" has the target "-f" and full stays off. Options count only as whole
// parameters: "-fr" and "-f " set nothing. A repeated option keeps its last value.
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

class ParameterFileTest : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ParameterFileTest, NamedFileMissingOrEmpty) {
  {
    // A missing file ends parsing with 7 and an existing but empty one with 8, so callers can tell
    // them apart. A bare "@" counts as missing.
    TestApp app({"@" + (dir / "missing.txt")});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 7);
    EXPECT_EQ(app.output, "The params file could not be found.\r\n");
  }
  {
    TestApp app({"@"});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 7);
  }
  test::WriteFile(dir / "empty.txt", "");
  {
    TestApp app({"@" + (dir / "empty.txt")});
    EXPECT_FALSE(app.ParseParameters());
    EXPECT_EQ(app.ExitCode(), 8);
    EXPECT_EQ(app.output, "The params file is empty.\r\n");
  }
}

// The contents are written as they stand, since the kind of line ending is part of what is tested.
struct FileCase {
  std::string contents;
  std::vector<std::string> extraArgs;  // after the "@file" parameter
  Settings expected;
};

class NamedParameterFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(NamedParameterFileTest, LinesAreParameters) {
  TempDir dir;
  const std::string file = dir / "list.txt";
  test::WriteFile(file, GetParam().contents);
  std::vector<std::string> args{"@" + file};
  args.insert(args.end(), GetParam().extraArgs.begin(), GetParam().extraArgs.end());
  TestApp app(args);
  ASSERT_TRUE(app.ParseParameters());
  Settings expected = GetParam().expected;
  // The path is known only at run time, so "<at>" in a case stands for the "@file" parameter
  // itself.
  if (expected.source == "<at>") expected.source = "@" + file;
  EXPECT_EQ(Of(app), expected);
}

// The file's last line is the source unless it is empty or an option took it as its value; then
// the last command-line parameter serves. So "-t", "T" with nothing after "@file" makes "@file"
// the source. CR LF, LF and CR all end lines, a leading UTF-8 byte order mark is dropped, and
// quotes stay part of the text, so a quoted "-f" is no option.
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
        FileCase{"\xEF\xBB\xBF-f\nS", {}, {.source = "S", .full = true}}));

// Only the executable's folder matters: the file Sarvo is never created here.
TEST_F(ParameterFileTest, AutomaticFileBesideTheExecutable) {
  const std::string executable = dir / "Sarvo";
  {
    TestApp app({"-t", "X", "D:\\Disc"}, executable);  // no params.txt: the command line counts
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "X"}));
  }
  // Unlike an empty file named with "@", this one raises no error 8.
  test::WriteFile(dir / "params.txt", "");
  {
    TestApp app({"-t", "X", "D:\\Disc"}, executable);  // an empty one is ignored
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "X"}));
    EXPECT_EQ(app.ExitCode(), 0);
  }
  test::WriteFile(dir / "params.txt", "-f\n-t\nFromFile\n");
  {
    TestApp app({"-t", "X", "-r", "D:\\Disc"}, executable);  // the file wins; options are not applied
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(Of(app), (Settings{.source = "D:\\Disc", .target = "FromFile", .full = true}));
  }
  {
    TestApp app({"", "D:\\Disc"}, executable);  // an empty first parameter names no file
    ASSERT_TRUE(app.ParseParameters());
    EXPECT_EQ(app.ParsedSettings().target, "FromFile");
  }
}

// Exactly 100 is printed without a decimal. 99.96 only rounds to 100, so it keeps one, and so does
// 250: the special case is equality, not a limit.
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
  // The space before the line end belongs to the expected text, here and in the next check.
  EXPECT_NE(help.find("-r > Prepare disc restore: this mode split the m2ts files in 3 chunks \r\n"), std::string::npos);
  EXPECT_NE(help.find("\r\n9 - wrong parameters \r\n"), std::string::npos);
  // Every line feed follows a carriage return.
  for (std::size_t i = 0; i < help.size(); ++i)
    if (help[i] == '\n') {
      ASSERT_EQ(help[i - 1], '\r') << "at " << i;
    }
}

}  // namespace
}  // namespace sv
