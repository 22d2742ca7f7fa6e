// SarvoInfo --library end to end: the built program (or $SARVO_INFO) on a
// generated library of disc folders and images at several depths, broken
// discs among them, with its JSON lines compared (parsed, by jq) with each
// disc's own report and its CSV read back by python's csv module.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/InfoRun.h"
#include "support/ImageFixture.h"
#include "support/TempFolder.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

bool WindowsInfo() { return InfoPath().ends_with(".exe"); }

// `text` as a JSON string.
std::string JsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out + "\"";
}

bool HaveTools() { return std::system("jq --version >/dev/null 2>&1 && python3 -c '' >/dev/null 2>&1") == 0; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The JSON `json` (one value or JSON lines) as jq prints it with `filter`,
// compact with sorted keys: equal texts are equal values.
std::string Jq(const std::string& json, const std::string& filter, const fs::path& dir) {
  WriteFile(dir / "in.json", json);
  const std::string out = (dir / "jq.txt").string();
  const std::string command = "jq -cS " + ShellQuoted(filter) + " " + ShellQuoted((dir / "in.json").string()) + " >" +
                              ShellQuoted(out) + " 2>&1";
  if (std::system(command.c_str()) != 0) return "<jq failed: " + ReadFile(out) + ">";
  return ReadFile(out);
}

// CSV read by python's csv module: a row a line, fields separated by a tab,
// with tabs, line breaks and backslashes escaped as "\t", "\n", "\r", "\\".
std::vector<std::vector<std::string>> ReadCsv(const std::string& csv, const fs::path& dir) {
  WriteFile(dir / "in.csv", csv);
  const std::string script =
      "import csv, sys\n"
      "esc = lambda f: f.replace('\\\\', '\\\\\\\\').replace('\\t', '\\\\t').replace('\\n', '\\\\n')"
      ".replace('\\r', '\\\\r')\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    for row in csv.reader(f, strict=True):\n"
      "        print('\\t'.join(esc(x) for x in row))\n";
  WriteFile(dir / "read.py", script);
  const std::string out = (dir / "rows.txt").string();
  const std::string command = "python3 " + ShellQuoted((dir / "read.py").string()) + " " +
                              ShellQuoted((dir / "in.csv").string()) + " >" + ShellQuoted(out);
  std::vector<std::vector<std::string>> rows;
  if (std::system(command.c_str()) != 0) return rows;
  for (const std::string& line : Lines(ReadFile(out))) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') {
        fields.emplace_back();
      } else if (line[i] == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
      } else {
        fields.back() += line[i];
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

bdgen::Disc Film(const std::string& title, std::uint32_t seconds) {
  bdgen::Disc disc;
  disc.clips = {{"00001", 61'440, seconds}, {"00002", 6'144, 2}};
  disc.playlists = {{"00001", {{"00001", {}}}, {}, {"eng", "deu"}, {"fra"}, 4}, {"00002", {{"00002", {}}}, {}}};
  disc.titles = {{"eng", title}, {"deu", "Der " + title}};
  return disc;
}

// A library: discs at several depths, an image, a disc without STREAM, a
// file named .iso that is no image, a disc with a cut playlist, a link into
// the library and files that are not discs.
class LibraryProgramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempFolder;
    const fs::path root = Root();
    MakeDisc(root / "A" / "Film", Film("Film", 900));
    MakeDisc(root / "B" / "C" / "D" / "Deep", Film("Deep, \"one\"", 1200));
    MakeDisc(dir_->path() / "ImageDisc", Film("Image", 600));
    imagesMade_ = MakeImage(dir_->path() / "ImageDisc", root / "B" / "Image.ISO");
    fs::create_directories(root / "NoStream" / "BDMV" / "PLAYLIST");
    fs::create_directories(root / "NoStream" / "BDMV" / "CLIPINF");
    WriteFile(root / "A" / "notes.iso", "not an image\n");
    WriteFile(root / "A" / "notes.txt", "not a disc\n");
    MakeDisc(root / "Cut", Film("Cut", 700));
    fs::resize_file(root / "Cut" / "BDMV" / "PLAYLIST" / "00002.mpls", 30);
    fs::create_directory_symlink(root / "A", root / "Link to A");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Root() { return dir_->path() / "Library"; }
  static std::string Sees(const std::string& rest) { return EngineSees(Root().string(), rest); }
  static TempFolder* dir_;
  static bool imagesMade_;
};

TempFolder* LibraryProgramTest::dir_ = nullptr;
bool LibraryProgramTest::imagesMade_ = false;

TEST_F(LibraryProgramTest, EveryDiscOnceInPathOrderEachLineItsOwnReport) {
  if (!HaveTools()) GTEST_SKIP() << "jq or python3 is not installed";
  ASSERT_TRUE(imagesMade_);
  const EngineResult run = RunInfo({"--language", "de", "--library", Root().string()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");  // no terminal: no progress

  const std::vector<std::string> sources = {Sees("A/Film"), Sees("A/notes.iso"), Sees("B/C/D/Deep"),
                                            Sees("B/Image.ISO"), Sees("Cut"), Sees("NoStream")};
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), sources.size()) << run.output;
  EXPECT_EQ(Jq(run.output, ".source", dir_->path()), [&] {
    std::string expected;
    for (const std::string& source : sources) expected += JsonQuoted(source) + "\n";
    return expected;
  }());

  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    const EngineResult alone = RunInfo({"--language", "de", sources[i]});
    const std::string line = Jq(lines[i] + "\n", ".", dir_->path());
    if (alone.exitCode == 0) {
      EXPECT_EQ(line, Jq(alone.output, ".", dir_->path()));
      continue;
    }
    // A broken disc: the exit code and the reason of its own report.
    ASSERT_TRUE(alone.errors.starts_with("SarvoInfo: ") && alone.errors.ends_with("\n")) << alone.errors;
    const std::string reason = alone.errors.substr(11, alone.errors.size() - 12);
    EXPECT_EQ(Jq(lines[i] + "\n", "[.error.code, .error.text, .report, .mainPlaylist]", dir_->path()),
              Jq("[" + std::to_string(alone.exitCode) + ", " + JsonQuoted(reason) + ", \"sarvo-disc\", null]", ".",
                 dir_->path()));
  }
  EXPECT_EQ(Jq(run.output, "select(.error) | [.error.code, .source]", dir_->path()),
            "[1," + JsonQuoted(Sees("A/notes.iso")) + "]\n[2," + JsonQuoted(Sees("NoStream")) + "]\n");
  // --language: the German title; the cut playlist is there, marked unreadable.
  EXPECT_EQ(Jq(lines[0] + "\n", ".title", dir_->path()), "\"Der Film\"\n");
  EXPECT_EQ(Jq(lines[4] + "\n", "[.mainPlaylist, [.playlists[] | select(.readable | not) | .number]]", dir_->path()),
            "[\"00001\",[\"00002\"]]\n");
}

TEST_F(LibraryProgramTest, CsvReadsBackAndAgreesWithTheLines) {
  if (!HaveTools()) GTEST_SKIP() << "jq or python3 is not installed";
  ASSERT_TRUE(imagesMade_);
  const EngineResult csv = RunInfo({"--csv", "--language", "en", "--library", Root().string()});
  ASSERT_EQ(csv.exitCode, 0) << csv.errors;
  const EngineResult json = RunInfo({"--language", "en", "--library", Root().string()});
  ASSERT_EQ(json.exitCode, 0) << json.errors;

  const auto rows = ReadCsv(csv.output, dir_->path());
  ASSERT_EQ(rows.size(), 7u) << csv.output;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"source", "title", "mainPlaylist", "seconds", "audio", "subtitles",
                                               "chapters", "clipBytes", "stereoscopic", "uhd", "hdr", "exitCode",
                                               "error"}));
  // The same facts from the JSON lines, row by row.
  const std::string filter =
      "[.source, (.title // \"\"), (.mainPlaylist // \"\"), (.error.code // 0 | tostring), (.error.text // \"\")]";
  const std::vector<std::string> fromJson = Lines(Jq(json.output, filter, dir_->path()));
  ASSERT_EQ(fromJson.size(), rows.size() - 1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), rows[0].size()) << i;
    std::string picked = "[";
    for (std::size_t field : {0u, 1u, 2u, 11u, 12u})
      picked += (picked.size() > 1 ? "," : "") + JsonQuoted(rows[i][field]);
    EXPECT_EQ(Jq(picked + "]", ".", dir_->path()), fromJson[i - 1] + "\n");
  }
  // The main playlist's facts of the deep disc (a title with a comma and quotes).
  EXPECT_EQ(rows[3], (std::vector<std::string>{Sees("B/C/D/Deep"), "Deep, \"one\"", "00001", "1200.000", "eng deu",
                                               "fra", "4", "61440", "no", "no", "", "0", ""}));
}

TEST_F(LibraryProgramTest, TextTableHasARowPerDisc) {
  const EngineResult run = RunInfo({"--text", "--language", "en", "--library", Root().string()});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 7u) << run.output;
  EXPECT_TRUE(lines[0].starts_with("Disc")) << lines[0];
  EXPECT_TRUE(lines[3].starts_with(Sees("B/C/D/Deep") + " ")) << lines[3];
  EXPECT_NE(lines[3].find("  Deep, \"one\"  00001  0:20:00  eng,deu  fra "), std::string::npos) << lines[3];
  // The columns line up: the title column starts at the same place in each row.
  EXPECT_EQ(lines[0].find("Title"), lines[3].find("Deep, "));
  EXPECT_NE(lines[6].find("exit code 2: No disc structure"), std::string::npos) << lines[6];
}

// On a terminal (script(1) gives the program one for its output and its
// errors), standard error counts the discs in place, and each count is wiped
// before a line of the report.
TEST_F(LibraryProgramTest, CountsDiscsOnATerminal) {
  if (WindowsInfo()) GTEST_SKIP() << "wine's console is not the host's terminal";
  if (std::system("script --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
  const fs::path typescript = dir_->path() / "typescript";
  const std::string command = ShellQuoted(InfoPath()) + " --library " + ShellQuoted((Root() / "A").string()) + " " +
                              ShellQuoted((Root() / "B").string());
  ASSERT_TRUE(RunShell("script -qfec " + ShellQuoted(command) + " " + ShellQuoted(typescript.string()) +
                       " </dev/null >/dev/null"));
  std::string seen = ReadFile(typescript);
  seen = seen.substr(seen.find('\n') + 1);          // script's own first line
  seen = seen.substr(0, seen.rfind("Script done"));  // and its last
  while (!seen.empty() && (seen.back() == '\n' || seen.back() == '\r') && !seen.ends_with(" \r")) seen.pop_back();
  const std::string wipe = "\r" + std::string(std::string("0 of 4 discs").size(), ' ') + "\r";
  // The terminal turns each line end into CR LF.
  EXPECT_TRUE(seen.starts_with("\r0 of 4 discs" + wipe + "{\"report\"")) << seen;
  for (const char* count : {"\r1 of 4 discs", "\r2 of 4 discs", "\r3 of 4 discs", "\r4 of 4 discs"})
    EXPECT_NE(seen.find(count + wipe), std::string::npos) << count;
  EXPECT_TRUE(seen.ends_with("}\r\n\r4 of 4 discs" + wipe))
      << testing::PrintToString(seen.substr(seen.size() > 80 ? seen.size() - 80 : 0));
}

// Wrong parameters and missing folders end the program before anything is read.
TEST_F(LibraryProgramTest, ExitCodes) {
  const std::string missing = (dir_->path() / "missing").string();
  const std::string disc = Sees("A/Film");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errors;  // a part of standard error
  };
  const Case cases[] = {
      {{"--library"}, 9, "Usage:"},
      {{disc, "--library", Root().string()}, 9, "Usage:"},
      {{"--text", "--csv", "--library", Root().string()}, 9, "Usage:"},
      {{"--csv", disc}, 9, "Usage:"},
      {{"--library", missing}, 1, "No library folder: \"" + missing + "\" does not exist"},
      {{"--library", Root().string(), missing}, 1, "\"" + missing + "\" does not exist"},
      {{"--library", (Root() / "A").string(), (Root() / "B").string()}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const EngineResult run = RunInfo(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    if (c.exitCode != 0) {
      EXPECT_EQ(run.output, "");
    }
  }
  // Two folders: the discs of both, in path order.
  const EngineResult both = RunInfo({"--library", (Root() / "B").string(), (Root() / "A").string()});
  const std::vector<std::string> lines = Lines(both.output);
  ASSERT_EQ(lines.size(), 4u) << both.output;
  EXPECT_NE(lines[0].find("Film"), std::string::npos);
  EXPECT_NE(lines[3].find("Image.ISO"), std::string::npos);
}

// A folder that cannot be listed is a line on standard error; the scan goes
// on. Root reads every folder, so the scan then runs as "nobody".
TEST(LibraryUnreadableTest, AnUnreadableFolderIsSkippedWithALine) {
  if (WindowsInfo()) GTEST_SKIP() << "a folder's permissions under wine are the host's, and wine runs as its owner";
  const bool root = geteuid() == 0;
  if (root && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  TempFolder dir;
  const fs::path library = dir.path() / "Library";
  MakeDisc(library / "Open" / "Film", Film("Film", 900));
  MakeDisc(library / "Locked" / "Hidden", Film("Hidden", 900));
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(library / "Locked", fs::perms::none);

  EngineOptions options;
  std::vector<std::string> args{"--library", library.string()};
  if (root) {
    options.program = "/usr/bin/setpriv";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", InfoPath()});
  } else {
    options.program = InfoPath();
  }
  const EngineResult run = RunEngine(args, options);
  fs::permissions(library / "Locked", fs::perms::owner_all);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "SarvoInfo: \"" + (library / "Locked").string() + "\" cannot be read, skipped: " +
                            std::strerror(EACCES) + "\n");
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 1u) << run.output;
  EXPECT_NE(lines[0].find("\"source\": \"" + (library / "Open" / "Film").string() + "\""), std::string::npos);
}

}  // namespace
}  // namespace sv::test
