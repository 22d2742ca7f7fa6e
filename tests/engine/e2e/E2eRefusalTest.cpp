// Runs that are refused before anything is written: each says why on
// standard error, naming the path, and leaves the disk as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"

namespace sv::test {
namespace {

namespace fs = std::filesystem;

bool WindowsEngine() { return EnginePath().ends_with(".exe"); }

std::string InfoPath() {
  if (const char* info = std::getenv("SARVO_INFO"); info && *info) return info;
  return SARVO_INFO_PATH;
}

bdgen::Disc SmallDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 3'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}}, {}}};
  return disc;
}

// A source the structure check refuses, and the engine's line for it; in
// `fact`, "<dir>" stands for the test's folder as the engine sees it.
struct SourceCase {
  const char* name;
  std::function<std::string(const fs::path& dir)> make;  // returns the source as given
  int exitCode;
  std::string fact;
};

class RefusedSourceTest : public testing::TestWithParam<SourceCase> {};

std::string WithFolder(std::string text, const std::string& source, const fs::path& dir) {
  const std::string mark = "<source>";
  if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), source);
  const std::string dirMark = "<dir>";
  if (const auto at = text.find(dirMark); at != std::string::npos) text.replace(at, dirMark.size(), dir.string());
  return text;
}

// The engine's line and SarvoInfo's are the same words; the engine's goes
// before its report, and nothing of the image library's own logging comes
// with it.
TEST_P(RefusedSourceTest, SaysWhatIsMissingAndWritesNothing) {
  const SourceCase& c = GetParam();
  TempFolder dir;
  const std::string source = c.make(dir.path());
  const auto before = FilesBelow(dir.path());
  const std::string fact = WithFolder(c.fact, source, dir.path());

  const EngineResult run = RunEngine({source});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
  EXPECT_EQ(run.errors, fact + "\r\n");
  EXPECT_TRUE(run.output.ends_with(Report(c.exitCode))) << run.output;
  EXPECT_EQ(FilesBelow(dir.path()), before);

  const EngineResult info = RunEngine({source}, {.program = InfoPath(), .timeoutSeconds = 60});
  EXPECT_EQ(info.exitCode, c.exitCode);
  EXPECT_EQ(info.errors, "SarvoInfo: " + fact + "\n");
  EXPECT_EQ(info.output, "");
}

std::string Sep() { return WindowsEngine() ? "\\" : "/"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSourceTest,
    testing::Values(
        SourceCase{"Missing", [](const fs::path& d) { return (d / "Nothing here").string(); }, 1,
                   "No source folder or disc image: \"<source>\" does not exist"},
        SourceCase{"FileThatIsNoImage",
                   [](const fs::path& d) {
                     WriteFile(d / "NUL.iso", std::string(300 * 2048, 'x'));
                     return (d / "NUL.iso").string();
                   },
                   1, "No source folder or disc image: \"<source>\" is a file that holds no disc image"},
        SourceCase{"NoStream",
                   [](const fs::path& d) {
                     for (const char* f : {"Disc/BDMV/CLIPINF", "Disc/BDMV/PLAYLIST"}) fs::create_directories(d / f);
                     return (d / "Disc").string();
                   },
                   2,
                   "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"<source>\": BDMV" + Sep() +
                       "STREAM is missing"},
        SourceCase{"TheBdmvFolderItself",
                   [](const fs::path& d) {
                     MakeDisc(d / "Disc", SmallDisc());
                     return (d / "Disc/BDMV").string();
                   },
                   2,
                   "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"<source>\": BDMV is missing; "
                   "this is a disc's BDMV folder: choose the folder that holds it, \"<dir>/Disc\""},
        SourceCase{"TheBdmvFolderWithItsSeparator",
                   [](const fs::path& d) {
                     MakeDisc(d / "Disc", SmallDisc());
                     return (d / "Disc/BDMV/").string();
                   },
                   2,
                   "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"<source>\": BDMV is missing; "
                   "this is a disc's BDMV folder: choose the folder that holds it, \"<dir>/Disc\""},
        SourceCase{"InsideTheBdmvFolder",
                   [](const fs::path& d) {
                     MakeDisc(d / "Disc", SmallDisc());
                     return (d / "Disc/BDMV/STREAM").string();
                   },
                   2,
                   "No disc structure (BDMV with CLIPINF, PLAYLIST and STREAM) in \"<source>\": BDMV is missing; "
                   "this lies inside a disc's BDMV folder: choose the folder that holds it, \"<dir>/Disc\""}),
    [](const testing::TestParamInfo<SourceCase>& param) { return std::string(param.param.name); });

// A -t target whose last name ends in a space or a dot: Windows drops those
// from a folder's name and would make another folder than the one named, so
// the Windows engine refuses it before it makes anything. Elsewhere the name
// is kept as it is, and the copy goes there.
struct TargetCase {
  const char* name;
  std::string target;  // below the test's folder
  std::string stored;  // the name Windows would give the folder
  std::string ending;  // "a space" or "a dot"
};

class TargetNameTest : public testing::TestWithParam<TargetCase> {};

TEST_P(TargetNameTest, RefusedOnWindowsKeptElsewhere) {
  const TargetCase& c = GetParam();
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", SmallDisc());
  const std::string target = dir.str() + "/" + c.target;
  const auto before = FilesBelow(dir.path());

  const EngineResult run = RunEngine({"-t", target, (dir.path() / "Disc").string()});
  if (WindowsEngine()) {
    EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
    EXPECT_EQ(run.errors, "The target folder \"" + target + "\" is not used: its name ends in " + c.ending +
                              ", which the system drops from a folder's name, so the run would make \"" + c.stored +
                              "\" instead\r\n");
    EXPECT_EQ(FilesBelow(dir.path()), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a folder was made";
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(HoldsClipBytes(fs::path(target) / "BDMV/STREAM/00001.m2ts", "00001", 0, 3'000'000));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetNameTest,
                         testing::Values(TargetCase{"Space", "Tgt ", "Tgt", "a space"},
                                         TargetCase{"Dot", "Tgt.", "Tgt", "a dot"},
                                         TargetCase{"SpacesAndDots", "Share . .", "Share", "a dot"},
                                         TargetCase{"SpaceBeforeTheSeparator", "Tgt /", "Tgt", "a space"}),
                         [](const testing::TestParamInfo<TargetCase>& param) { return std::string(param.param.name); });

TEST(TargetNameTest, DotsAsFolderNamesAndInnerSpacesAreNoProblem) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", SmallDisc());
  for (const std::string target : {dir.str() + "/Out.d/A b/.", dir.str() + "/Out.d/A b/x/.."}) {
    SCOPED_TRACE(target);
    const EngineResult run = RunEngine({"-t", target, (dir.path() / "Disc").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(HoldsClipBytes(dir.path() / "Out.d/A b/BDMV/STREAM/00001.m2ts", "00001", 0, 3'000'000));
  }
}

}  // namespace
}  // namespace sv::test
