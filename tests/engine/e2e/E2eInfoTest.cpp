// SarvoInfo end to end: the built program (or $SARVO_INFO) on generated
// discs, a folder and its image, with its report read back by jq, an
// independent JSON parser, and its exit codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/InfoRun.h"
#include "support/ImageFixture.h"
#include "support/TempFolder.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

// True only when the shell finds jq and it exits with 0; its output is discarded, so only the
// status counts.
bool HaveJq() { return std::system("jq --version >/dev/null 2>&1") == 0; }

// What jq's `filter` gives for the JSON `json` (raw strings, one per line).
std::string Jq(const std::string& json, const std::string& filter, const TempFolder& dir) {
  // Both file names are fixed, so each call overwrites the last one's files and a single folder
  // serves a whole loop of queries.
  WriteFile(dir.path() / "report.json", json);
  const std::string out = (dir.path() / "jq.txt").string();
  // The filters hold spaces, pipes and double quotes, so they must reach jq as one quoted
  // argument.
  const std::string command =
      "jq -r " + ShellQuoted(filter) + " " + ShellQuoted((dir.path() / "report.json").string()) + " >" + ShellQuoted(out);
  // The marker matches no expected value, so a filter that jq rejects shows up as a failed
  // comparison.
  if (std::system(command.c_str()) != 0) return "<jq failed>";
  return ReadFile(out);
}

// A film of 1:40:00 in Japanese and English, a decoy of 2:30:00 that
// repeats one 3-second clip, a copy of the film and a disc title.
bdgen::Disc DecoyDisc() {
  bdgen::Disc disc;
  // The third value is the running time in seconds: 6000 is 1:40:00, and 3000 plays of the
  // 3-second clip make 9000, or 2:30:00.
  disc.clips = {{"00001", 2'000'000, 6000}, {"00002", 30'000, 90}, {"00004", 6'144, 3}};
  // 00002 runs longest, yet 00001 has to win. The other three playlists each lose for a different
  // reason: repeats, the same items, a shorter time.
  disc.playlists = {
      {"00001", {{"00001", {}}}, {{"00002"}}, {"jpn", "eng"}, {"eng"}, 12},
      {"00002", std::vector<bdgen::PlayItem>(3000, {"00004", {}}), {}},
      {"00003", {{"00001", {}}}, {}},
      {"00004", {{"00002", {}}}, {}},
  };
  // The quotes and the backslash must be escaped in the report, which shows only when a real
  // parser reads the title back.
  disc.titles = {{"eng", "A \"quoted\" film\\"}};
  return disc;
}

// The disc and its image are made once and only read by the tests; whatever a test writes goes
// into a folder of its own.
class InfoProgramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Folder() and Image() both go through dir_, so it has to be set before either is called.
    dir_ = new TempFolder;
    MakeDisc(Folder(), DecoyDisc());
    ASSERT_TRUE(MakeImage(Folder(), Image()));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Folder() { return (dir_->path() / "Disc").string(); }
  static std::string Image() { return (dir_->path() / "Disc.iso").string(); }
  static TempFolder* dir_;
};

TempFolder* InfoProgramTest::dir_ = nullptr;

TEST_F(InfoProgramTest, ReportOfADecoyDisc) {
  if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
  const EngineResult run = RunInfo({Folder()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  TempFolder scratch;
  // jq ends each result with a line feed, so a filter with three results expects three lines. In
  // the last query clip 00002 is an item of playlist 00004 and a sub-path of 00001, while the
  // other two lines end in a space because their sub-path list is empty.
  const std::vector<std::pair<std::string, std::string>> queries{
      {".report, .version, .source", "sarvo-disc\n2\n" + Folder() + "\n"},
      {".title, .mainPlaylist", "A \"quoted\" film\\\n00001\n"},
      {".playlists | map(.number) | join(\",\")", "00001,00002,00003,00004\n"},
      {".playlists[0] | [.seconds, .chapters, .items, .angles, .main] | map(tostring) | join(\" \")",
       "6000 12 1 1 true\n"},
      {".playlists[0] | [.audio[] | .coding + \" \" + .language] | join(\",\")", "AC-3 jpn,AC-3 eng\n"},
      {".playlists[0] | (.video[0].coding + \" \" + .video[0].format), (.subtitles | map(.language) | join(\",\"))",
       "AVC 1080p\neng\n"},
      {".playlists[0].subPathClips | join(\",\")", "00002\n"},
      {".playlists[] | select(.main | not) | .number + \": \" + .passedOver",
       "00002: repeats 00004 3,000 times\n00003: same items as 00001\n00004: shorter than 00001\n"},
      {".playlists[1].seconds", "9000\n"},
      {".clips[] | .number + \" \" + (.bytes | tostring) + \" \" + (.playlists | join(\",\")) + \" \" + "
       "(.subPathPlaylists | join(\",\"))",
       "00001 2000000 00001,00003 \n00002 30000 00004 00001\n00004 6144 00002 \n"},
  };
  for (const auto& [filter, expected] : queries) EXPECT_EQ(Jq(run.output, filter, scratch), expected) << filter;
}

// The folder's report, with its source swapped for the image's path, must equal the image's report
// byte for byte, so this needs no jq.
TEST_F(InfoProgramTest, ImageGivesTheFolderReportButForTheSource) {
  const EngineResult folder = RunInfo({Folder()});
  const EngineResult image = RunInfo({Image()});
  ASSERT_EQ(folder.exitCode, 0) << folder.errors;
  ASSERT_EQ(image.exitCode, 0) << image.errors;
  std::string expected = folder.output;
  const std::string source = "\"source\": \"" + Folder() + "\"";
  // Checked first because replace() throws when given npos as its position. The path is searched
  // for unescaped, so it must hold nothing that JSON escapes.
  ASSERT_NE(expected.find(source), std::string::npos);
  expected.replace(expected.find(source), source.size(), "\"source\": \"" + Image() + "\"");
  EXPECT_EQ(image.output, expected);

  const EngineResult folderText = RunInfo({"--text", Folder()});
  const EngineResult imageText = RunInfo({"--text", Image()});
  ASSERT_EQ(imageText.exitCode, 0);
  // Compared from the first line end on, so the first line of each table is left out.
  EXPECT_EQ(imageText.output.substr(imageText.output.find('\n')),
            folderText.output.substr(folderText.output.find('\n')));
  EXPECT_NE(folderText.output.find("00002     2:30:00"), std::string::npos) << folderText.output;
  EXPECT_NE(folderText.output.find("no: repeats 00004 3,000 times"), std::string::npos) << folderText.output;
}

TEST_F(InfoProgramTest, ExitCodesAndNothingOnStandardOutputForThem) {
  TempFolder dir;
  fs::create_directories(dir.path() / "NoStructure" / "BDMV" / "PLAYLIST");
  WriteFile(dir.path() / "notes.txt", std::string(4096, 'x'));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // 1 is a source that is missing or no image, 2 a folder without a disc structure, and 9 a wrong
  // command line: no source, an unknown option or two sources.
  const std::vector<Case> cases{
      {{(dir.path() / "missing").string()}, 1},
      {{(dir.path() / "notes.txt").string()}, 1},  // a file that is no image
      {{(dir.path() / "NoStructure").string()}, 2},
      {{}, 9},
      {{"--colour", Folder()}, 9},
      {{Folder(), Folder()}, 9},
  };
  for (const Case& c : cases) {
    const EngineResult run = RunInfo(c.args);
    // One case has no arguments, so the label must not index into an empty vector.
    EXPECT_EQ(run.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(run.output, "") << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(run.errors, "") << (c.args.empty() ? "" : c.args[0]);
  }
  // Help that was asked for is a success and goes to standard output, unlike the usage errors
  // above.
  const EngineResult help = RunInfo({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: SarvoInfo"), std::string::npos);
  // "/?" is Windows' own way to ask for it; elsewhere it is a path.
  const EngineResult slash = RunInfo({"/?"});
  if (InfoPath().ends_with(".exe")) {
    EXPECT_EQ(slash.exitCode, 0);
    EXPECT_EQ(slash.output, help.output);
  } else {
    // As a path that does not exist it ends like any missing source, and the whole message is
    // compared.
    EXPECT_EQ(slash.exitCode, 1);
    EXPECT_EQ(slash.errors, "SarvoInfo: No source folder or disc image: \"/?\" does not exist\n");
  }
}

TEST_F(InfoProgramTest, TitleInTheLanguageAsked) {
  TempFolder dir;
  bdgen::Disc disc;
  disc.clips = {{"00001", 1000, 100}};
  disc.playlists = {{"00001", {{"00001", {}}}, {}}};
  // The Japanese title is spelled as UTF-8 bytes, so the test does not depend on the encoding of
  // the source.
  disc.titles = {{"eng", "Film"}, {"ger", "Der Film"}, {"jpn", "\xE6\x98\xA0\xE7\x94\xBB"}};
  MakeDisc(dir.path(), disc);
  // The line without its end: LF, or CR LF where standard output is text (Windows).
  const auto titleLine = [](const std::string& json) {
    const auto at = json.find("\"title\"");
    // An empty string equals none of the expected lines, so a report without a title fails the
    // comparison.
    if (at == std::string::npos) return std::string();
    std::string line = json.substr(at, json.find('\n', at) - at);
    if (line.ends_with('\r')) line.pop_back();
    return line;
  };
  // The two-letter "de" has to find the title stored under the three-letter "ger".
  EXPECT_EQ(titleLine(RunInfo({"--language", "de", dir.str()}).output), "\"title\": \"Der Film\",");
  // The disc has no Korean title, so the English one is expected; it is also the first in the
  // list, so this does not tell the two rules apart.
  EXPECT_EQ(titleLine(RunInfo({"--language", "ko", dir.str()}).output), "\"title\": \"Film\",");
  EXPECT_EQ(titleLine(RunInfo({"--language", "jpn", dir.str()}).output),
            "\"title\": \"\xE6\x98\xA0\xE7\x94\xBB\",");
}

}  // namespace
}  // namespace sv::test
