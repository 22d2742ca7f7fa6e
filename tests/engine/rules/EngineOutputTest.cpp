// The front-ends' progress lines, as EngineOutput.h describes them.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <vector>

#include "rules/EngineOutput.h"

namespace sv::output {
namespace {

// The largest 64-bit number. The first test takes it through both directions, and the second
// refuses the text of the number one above it.
constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();

TEST(MachineProgressTest, FormatsAndReadsBack) {
  // Each pair is checked both ways, so the text must match to the byte. A total of zero and a
  // count equal to its total are both valid.
  const std::pair<ByteProgress, std::string> cases[] = {
      {{0, 0}, "#progress 0 0"},
      {{0, 84'048'960}, "#progress 0 84048960"},
      {{41'902'080, 84'048'960}, "#progress 41902080 84048960"},
      {{1'104'000'000, 1'104'000'000}, "#progress 1104000000 1104000000"},
      {{Max, Max}, "#progress 18446744073709551615 18446744073709551615"},
  };
  for (const auto& [progress, line] : cases) {
    EXPECT_EQ(FormatMachineProgress(progress), line);
    EXPECT_EQ(ParseMachineProgress(line), progress) << line;
  }
}

TEST(MachineProgressTest, RefusesEverythingElse) {
  // The refused lines show how strict the form is: one space before each number, digits alone,
  // nothing after the second number, and no more done than in all. The two numbers past 64 bits
  // are equal, so only their range can get them refused; wrapped round to 0 0 they would pass as
  // valid.
  for (const char* line : {
           "",
           "-",
           "Total-Progress: 42.0% <> File-Progress: 87.5%",
           "Exit Code: 0",
           "#progress",
           "#progress ",
           "#progress 1",
           "#progress 1 ",
           "#progress  1 2",
           "#progress 1  2",
           "#progress 1 2 3",
           "#progress 1 2\r\n",  // the line end is no part of the line
           "#progress 3 2",      // more done than in all
           "#progress -1 2",
           "#progress +1 2",
           "#progress 0x1 2",
           "#progress 1.5 2",
           "#progress 18446744073709551616 18446744073709551616",  // past 64 bits
           "#Progress 1 2",
           " #progress 1 2",
           "progress 1 2",
       }) {
    EXPECT_EQ(ParseMachineProgress(line), std::nullopt) << '"' << line << '"';
  }
}

// The codes as a shell sees them: -1 is 255 there.
std::set<int> TableCodes() {
  std::set<int> codes;
  // The table keeps -1 for a stop by the user, while the documents may give the shell's number, so
  // both sides are brought to the shell's number before they are compared.
  for (const ExitCodeMeaning& entry : ExitCodes) codes.insert(entry.code == -1 ? UserExitShellCode : entry.code);
  return codes;
}

// Binary mode keeps the line ends as they are stored. A file that cannot be opened gives an empty
// text, which the callers notice when they do not find their heading.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExitCodesTest, TheManualPageListsTheTablesCodes) {
  const std::string page = ReadText(SARVO_SOURCE_DIR "/packaging/linux/Sarvo.1");
  const auto from = page.find("\n.SH EXIT STATUS\n");
  ASSERT_NE(from, std::string::npos);
  // The search starts one past the heading's own line break, or it would find the same heading
  // again. If no section follows, the result is npos and substr takes the rest of the page.
  const auto to = page.find("\n.SH ", from + 1);
  std::istringstream section(page.substr(from, to - from));
  std::set<int> codes;
  std::string line, previous;
  // A code counts only on a bold line directly below a .TP line, so other bold words in the
  // section are passed over: ".TP" and then ".B 99" gives 99. Here -1 is not converted, so the
  // page itself has to give the shell's number.
  for (; std::getline(section, line); previous = line) {
    if (previous.starts_with(".TP") && line.starts_with(".B ")) codes.insert(std::stoi(line.substr(3)));
  }
  EXPECT_EQ(codes, TableCodes());
}

TEST(ExitCodesTest, TheReadmeListsTheTablesCodes) {
  const std::string readme = ReadText(SARVO_SOURCE_DIR "/README.md");
  const auto from = readme.find("\n### Exit codes\n");
  ASSERT_NE(from, std::string::npos);
  // The end is looked for from the table's header row, because a blank line between the heading
  // and the table would otherwise cut the table off.
  const auto to = readme.find("\n\n", readme.find("| Code |", from));
  std::istringstream table(readme.substr(from, to - from));
  std::set<int> codes;
  for (std::string line; std::getline(table, line);) {
    // "| 0 | ...", "| -1 (255 on Linux) | ..."
    if (line.size() < 3 || line[0] != '|' || (line[2] != '-' && !std::isdigit(static_cast<unsigned char>(line[2]))))
      continue;
    // The rule below the header has a dash where a code may have its minus sign, so it passes the
    // check above, and std::stoi would throw on it.
    if (line.starts_with("|---")) continue;
    // std::stoi stops at the first character that is no part of the number, so "-1 (255 on Linux)"
    // gives -1.
    const int code = std::stoi(line.substr(2));
    codes.insert(code == -1 ? UserExitShellCode : code);
  }
  EXPECT_EQ(codes, TableCodes());
}

TEST(ExitCodesTest, TheWindowsReadmeListsTheTablesCodes) {
  const std::string readme = ReadText(SARVO_SOURCE_DIR "/packaging/windows/README.txt.in");
  const auto from = readme.find("\nExit codes\n");
  ASSERT_NE(from, std::string::npos);
  const auto to = readme.find("\n\n", from + 1);
  std::istringstream section(readme.substr(from, to - from));
  std::set<int> codes;
  // "   0  all OK", "  -1  stopped by the user"; continued lines start with spaces only.
  for (std::string line; std::getline(section, line);) {
    const auto first = line.find_first_not_of(' ');
    // Codes are aligned to end in the fourth column: "   0" starts at position 3 and "  -1" at 2.
    // Anything indented deeper is a continued line, even if it starts with a digit.
    if (first == std::string::npos || first > 3) continue;
    // A minus sign counts only with a digit behind it, so a line of dashes is no code.
    const std::size_t digit = line[first] == '-' ? first + 1 : first;
    if (digit >= line.size() || !std::isdigit(static_cast<unsigned char>(line[digit]))) continue;
    const int code = std::stoi(line.substr(first));
    codes.insert(code == -1 ? UserExitShellCode : code);
  }
  EXPECT_EQ(codes, TableCodes());
}

TEST(ExitCodesTest, FindsACodeAsAProcessReportsIt) {
  ASSERT_NE(FindExitCode(99), nullptr);
  EXPECT_EQ(FindExitCode(99)->meaning, "a copy or restore failed");
  ASSERT_NE(FindExitCode(255), nullptr);
  EXPECT_EQ(FindExitCode(255)->code, -1);
  // The pointers are compared: both numbers must lead to the same entry of the table.
  EXPECT_EQ(FindExitCode(-1), FindExitCode(255));
  for (int unknown : {5, 6, 10, 98, 100, -2}) EXPECT_EQ(FindExitCode(unknown), nullptr) << unknown;
  std::set<int> seen;
  for (const ExitCodeMeaning& entry : ExitCodes) {
    // The comparisons with the documents use sets, which would hide a code entered twice, so it is
    // looked for here.
    EXPECT_TRUE(seen.insert(entry.code).second) << "twice: " << entry.code;
    EXPECT_FALSE(entry.help.empty());
    EXPECT_FALSE(entry.meaning.empty());
  }
}

// The report's bytes, as the README's examples and every front-end know them.
TEST(FinalReportTest, FormatsTheReportByTheByte) {
  EXPECT_EQ(FinalReport(0, ""), "\n\rExit Code: 0\n\rSarvo done!\r\n");
  EXPECT_EQ(FinalReport(-1, ""), "\n\rExit Code: -1\n\rSarvo done!\r\n");
  // With an error text the code's line ends in \r\n, without one it is followed by \n\r. The two
  // orders differ on purpose of the format and must not be evened out.
  EXPECT_EQ(FinalReport(99, "Stream read error"),
            "\n\rExit Code: 99\r\nError Text:\r\nStream read error\n\rSarvo done!\r\n");
}

struct ReportCase {
  const char* name;
  std::string output;
  bool found;
  std::string errorText;
  std::vector<std::string> notes;
};

TEST(FinalReportTest, ReadsWhatTheEngineWrote) {
  const std::string failed = FinalReport(99, "Stream write error");
  // Notes are the lines between the last progress output and the report, trimmed and without the
  // ticks before them. The lines of an error text are trimmed and joined with "; ", empty ones
  // left out. A report that breaks off before its last line still counts as found, with the text
  // that arrived.
  const ReportCase cases[] = {
      {"NoReport", "Sarvo Start\r\n---", false, "", {}},
      {"Finished", "Sarvo Start\r\n---" + FinalReport(0, ""), true, "", {}},
      {"FailedWithText", "Sarvo Start\r\n--" + failed, true, "Stream write error", {}},
      {"NotesAfterProgress",
       "Sarvo Start\r\n#progress 1 2\r\nUnable to write \"/t/a\": No space left on device\r\nkept files\r\n" + failed,
       true, "Stream write error", {"Unable to write \"/t/a\": No space left on device", "kept files"}},
      {"TicksRunIntoTheFirstNote", "Sarvo Start\r\n---  a fact \r\n" + failed, true, "Stream write error",
       {"a fact"}},
      {"RestoreProgressEndsTheNotes",
       "Sarvo Start\r\nTotal-Progress: 5.0% <> File-Progress: 9.0%\r\nfact\r\n" + FinalReport(99, "x"), true, "x",
       {"fact"}},
      {"ErrorTextOfTwoLines", "\n\rExit Code: 99\r\nError Text:\r\n one \r\n\r\ntwo\n\rSarvo done!\r\n", true,
       "one; two", {}},
      {"CutBeforeTheDoneLine", "\n\rExit Code: 99\r\nError Text:\r\nStream read", true, "Stream read", {}},
  };
  for (const ReportCase& c : cases) {
    const ReportRead read = ReadReport(c.output);
    EXPECT_EQ(read.found, c.found) << c.name;
    EXPECT_EQ(read.errorText, c.errorText) << c.name;
    EXPECT_EQ(read.notes, c.notes) << c.name;
  }
}

}  // namespace
}  // namespace sv::output
