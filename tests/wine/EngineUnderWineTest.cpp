// The Windows engine under wine with the paths that Windows users have:
// names in any script and folders deeper than 260 characters.
//
// Paths are handed over as this system sees them; wine shows "/tmp/x" to
// the engine as "Z:\tmp\x". The engine joins its own parts with "\", so a
// path that it prints is the given one followed by "\BDMV\...".
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "support/DiscFixture.h"
#include "support/EngineRun.h"
#include "support/TempFolder.h"

namespace sv::test {
namespace {

constexpr std::uint64_t Chunk = 20'951'040;

// SarvoInfo.exe beside the engine under test.
std::string SarvoInfoExe() { return (fs::path(EnginePath()).parent_path() / "SarvoInfo.exe").string(); }

bdgen::Disc SmallDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 5'000'000}, {"00002", 1'000'000}};
  disc.playlists = {{"00000", {{"00001", {}}}, {}}};
  disc.certificate = disc.meta = true;
  return disc;
}

// Every file of the source outside STREAM is in the target, byte for byte.
void ExpectStructureCopied(const fs::path& source, const fs::path& target) {
  for (const auto& [name, size] : FilesBelow(source)) {
    if (name.starts_with("BDMV/STREAM/") || name.starts_with("STREAM/")) continue;
    EXPECT_EQ(ReadFile(target / name), ReadFile(source / name)) << name;
  }
}

// A folder path below `base` that is longer than 260 characters in Windows'
// own count (UTF-16 units, with "Z:" in front).
fs::path DeepFolder(const fs::path& base) {
  fs::path path = base;
  for (int level = 0; level < 7; ++level) path /= "Ebene " + std::to_string(level) + " Überlänge-abcdefghijklmnopqrst";
  return path;
}

struct PathCase {
  const char* name;
  std::string source;  // below the temporary folder
  std::string target;
};

class UnicodePathTest : public testing::TestWithParam<PathCase> {};

TEST_P(UnicodePathTest, CopiesFromAndToTheFolder) {
  TempFolder dir;
  const fs::path source = dir.path() / GetParam().source;
  const fs::path target = dir.path() / GetParam().target;
  MakeDisc(source, SmallDisc());

  const auto result = RunEngine({"-f", "-p", "00000", "-t", target.string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(result.output.starts_with("Sarvo Start - Full structure\r\n")) << result.output;
  EXPECT_TRUE(result.output.ends_with(Report(0))) << result.output;
  ExpectStructureCopied(source, target);
  EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM/00001.m2ts", "00001", 0, 5'000'000));
  EXPECT_FALSE(fs::exists(target / "BDMV/STREAM/00002.m2ts"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnicodePathTest,
    testing::Values(PathCase{"Accents", "Quelle – Café déjà vu/Disc", "Ziel Ärger/Share"},
                    PathCase{"Japanese", "映画 ディスク/Disc", "共有フォルダ/Share"},
                    PathCase{"Emoji", "🎬 Film 🍿/Disc", "📦 Ziel/Share"},
                    PathCase{"LongPaths", DeepFolder("Quelle").string() + "/Disc", DeepFolder("Ziel").string() + "/Share"}),
    [](const testing::TestParamInfo<PathCase>& param) { return param.param.name; });

// Length in UTF-16 units, as Windows counts a path.
std::size_t Utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // first byte of a character
    if (c >= 0xF0) ++units;           // beyond the BMP: a surrogate pair
  }
  return units;
}

TEST(UnicodePathTest, LongPathCaseIsReallyLong) {
  EXPECT_GT(Utf16Length("Z:\\tmp\\" + DeepFolder("Quelle").string() + "\\Disc\\BDMV"), 260u);
  EXPECT_EQ(Utf16Length("Ärger 🎬"), 8u);
}

TEST(UnicodeNameTest, DefaultTargetKeepsTheSourceName) {
  TempFolder dir;
  const fs::path source = dir.path() / "Film.Ärger ディスク 🎬.DISC";
  MakeDisc(source, SmallDisc());
  const auto result = RunEngine({"-m", "00002", source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(HoldsClipBytes(source / "Sarvo - Film.Ärger ディスク 🎬" / "BDMV/STREAM/00002.m2ts", "00002", 0, 1'000'000));
}

TEST(UnicodeNameTest, ParameterFileLinesAreUtf8) {
  TempFolder dir;
  const fs::path source = dir.path() / "映画 ディスク 🎬";
  const fs::path target = dir.path() / "Ziel Ärger";
  MakeDisc(source, SmallDisc());
  const fs::path params = dir.path() / "Parameter ✓.txt";
  WriteFile(params, "-m\r\n00002\r\n-t\r\n" + target.string() + "\r\n" + source.string() + "\r\n");

  const auto result = RunEngine({"@" + params.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_TRUE(HoldsClipBytes(target / "BDMV/STREAM/00002.m2ts", "00002", 0, 1'000'000));
}

// The report names the file in UTF-8, as a pipe reader decodes it.
TEST(UnicodeNameTest, ErrorTextNamesTheFileInUtf8) {
  TempFolder dir;
  const fs::path source = dir.path() / "映画 Café 🎬";
  MakeDisc(source, SmallDisc());
  const auto result = RunEngine({"-m", "00009", "-t", (dir.path() / "Ziel").string(), source.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Unable to open file \"" + source.string() + "\\BDMV\\STREAM\\00009.m2ts\""));
}

// A restore preparation and a restore deep below a Unicode folder: folders
// are made, files renamed and chunks replayed there. When the run names the
// user's decimal separator (SARVO_EXPECT_DECIMAL), the progress numbers
// carry it.
TEST(LongPathRestoreTest, PreparesAndRestoresDeepBelowAUnicodeFolder) {
  TempFolder dir;
  const fs::path source = DeepFolder(dir.path() / "ディスク") / "Disc";
  const fs::path prepared = DeepFolder(dir.path() / "Vorbereitet 🎬") / "Prepared";
  bdgen::Disc disc;
  constexpr std::uint64_t size = 104'000'000;  // head, middle repeated 3 times, end
  disc.clips = {{"00003", size}};
  disc.playlists = {{"00000", {{"00003", {}}}, {}}};
  MakeDisc(source, disc);

  auto result = RunEngine({"-r", "-p", "00000", "-t", prepared.string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const fs::path stream = prepared / "BDMV/STREAM";
  EXPECT_EQ(ReadFile(stream / "restore.disc"), "104000000\r\n00003 3 104000000\r\n");
  EXPECT_TRUE(HoldsClipBytes(stream / "00003/00003_3.m2ts", "00003", 83'804'160, size - 83'804'160));

  result = RunEngine({"-R", prepared.string()});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string restored = (stream / "00003.m2ts").string();
  ASSERT_EQ(fs::file_size(restored), size);
  EXPECT_EQ(bdgen::FirstMismatch(restored, 0, "00003", 0, 2 * Chunk), -1);
  EXPECT_EQ(bdgen::FirstMismatch(restored, 4 * Chunk, "00003", 83'804'160, size - 83'804'160), -1);

  if (const char* expected = std::getenv("SARVO_EXPECT_DECIMAL")) {
    const std::regex line("Total-Progress: ([0-9,.]+)% <> File-Progress: ([0-9,.]+)%\r\n");
    const std::regex number(std::string("[0-9]+") + (*expected == '.' ? "\\." : expected) + "[0-9]");
    int fractional = 0;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), line), end; it != end; ++it) {
      for (int group : {1, 2}) {
        const std::string value = (*it)[group];
        if (value == "100") continue;
        EXPECT_TRUE(std::regex_match(value, number)) << value;
        ++fractional;
      }
    }
    EXPECT_GT(fractional, 0) << "no progress below 100 was printed:\n" << result.output;
  }
}

// Runs aimed at the source or outside the target, as on Linux: refused or
// failed, with the source and the folder outside untouched.
struct SafetyCase {
  const char* name;
  std::function<std::vector<std::string>(const fs::path& dir)> setUp;  // the source is dir/Disc
  int exitCode;
  std::string errorPart;  // a part of standard error or of the report; "" for none
};

class SafeTargetUnderWineTest : public testing::TestWithParam<SafetyCase> {};

TEST_P(SafeTargetUnderWineTest, SourceAndOutsideStay) {
  const SafetyCase& c = GetParam();
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", SmallDisc());
  WriteFile(dir.path() / "Outside/keep.m2ts", "outside the target");
  const auto args = c.setUp(dir.path());
  const auto before = FilesBelow(dir.path() / "Disc/BDMV");
  const std::string clip = ReadFile(dir.path() / "Disc/BDMV/STREAM/00001.m2ts");

  const auto result = RunEngine(args);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.output << result.errors;
  if (!c.errorPart.empty()) {
    EXPECT_NE((result.output + result.errors).find(c.errorPart), std::string::npos) << result.output << result.errors;
  }
  EXPECT_EQ(FilesBelow(dir.path() / "Disc/BDMV"), before);
  EXPECT_EQ(ReadFile(dir.path() / "Disc/BDMV/STREAM/00001.m2ts"), clip);
  EXPECT_EQ(FilesBelow(dir.path() / "Outside"), (std::map<std::string, std::uintmax_t>{{"keep.m2ts", 18}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeTargetUnderWineTest,
    testing::Values(
        SafetyCase{"TargetIsTheSourceSpelledAnotherWay",
                   [](const fs::path& d) {
                     return std::vector<std::string>{"-F", "-t", (d / "Disc").string() + "\\.", (d / "Disc").string()};
                   },
                   3, "is the source folder"},
        SafetyCase{"PreparationThroughALinkToTheSource",
                   [](const fs::path& d) {
                     fs::create_directory_symlink(d / "Disc", d / "Link");
                     return std::vector<std::string>{"-F", "-r", "-t", (d / "Link").string(), (d / "Disc").string()};
                   },
                   3, "is the source folder"},
        SafetyCase{"ClipNameThatLeavesTheStreamFolder",
                   [](const fs::path& d) {
                     return std::vector<std::string>{"-m", "..\\..\\..\\Outside\\keep", "-t", (d / "Share").string(),
                                                     (d / "Disc").string()};
                   },
                   99, "\\BDMV\\STREAM\\..\\..\\..\\Outside\\keep.m2ts\""},
        SafetyCase{"DefaultTargetIsALink",
                   [](const fs::path& d) {
                     fs::create_directory_symlink(d / "Outside", d / "Disc/Sarvo - Disc");
                     return std::vector<std::string>{(d / "Disc").string()};
                   },
                   3, "is a link"},
        // The host's links are reparse points to the engine, as junctions are.
        SafetyCase{"ChunkFolderIsALinkToTheSourceStream",
                   [](const fs::path& d) {
                     fs::create_directories(d / "Share/BDMV/STREAM");
                     fs::create_directory_symlink(d / "Disc/BDMV/STREAM", d / "Share/BDMV/STREAM/00001");
                     return std::vector<std::string>{"-F", "-r", "-t", (d / "Share").string(), (d / "Disc").string()};
                   },
                   99, "Share\\BDMV\\STREAM\\00001\" is a link; nothing is written into it"},
        SafetyCase{"TargetBdmvIsALinkElsewhere",
                   [](const fs::path& d) {
                     fs::create_directories(d / "Share");
                     fs::create_directory_symlink(d / "Outside", d / "Share/BDMV");
                     return std::vector<std::string>{"-t", (d / "Share").string(), (d / "Disc").string()};
                   },
                   3, "Share\\BDMV\" is a link; nothing is written"},
        // A folder link only: wine shows the host's links to files as plain files.
        SafetyCase{"NavigationFolderLinkedOutsideTheDisc",
                   [](const fs::path& d) {
                     fs::create_directory_symlink(d / "Outside", d / "Disc/BDMV/CLIPINF/extra");
                     return std::vector<std::string>{"-t", (d / "Share").string(), (d / "Disc").string()};
                   },
                   99, "Disc\\BDMV\\CLIPINF\\extra\" leads outside the disc"},
        SafetyCase{"TargetIsAFile",
                   [](const fs::path& d) {
                     WriteFile(d / "Share", "a file");
                     return std::vector<std::string>{"-t", (d / "Share").string(), (d / "Disc").string()};
                   },
                   3, "/Share\" is not a folder"}),
    [](const testing::TestParamInfo<SafetyCase>& param) { return std::string(param.param.name); });

// A disc whose one clip, 00003, is 104,000,000 bytes, prepared with -r.
void PrepareOneClip(const fs::path& source, const fs::path& prepared) {
  bdgen::Disc disc;
  disc.clips = {{"00003", 104'000'000}};
  disc.playlists = {{"00000", {{"00003", {}}}, {}}};
  MakeDisc(source, disc);
  ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", prepared.string(), source.string()}).exitCode, 0);
}

// A restore.disc whose count would rebuild a clip larger than any disc:
// refused before anything moves.
TEST(RestoreBoundsUnderWineTest, HugeCountEndsBeforeAnythingMoves) {
  TempFolder dir;
  const fs::path prepared = dir.path() / "Prepared", stream = prepared / "BDMV/STREAM";
  ASSERT_NO_FATAL_FAILURE(PrepareOneClip(dir.path() / "Disc", prepared));
  WriteFile(stream / "restore.disc", "104000000\r\n00003 2147483647 104000000\r\n");
  const auto before = FilesBelow(prepared);
  const auto result = RunEngine({"-R", prepared.string()});
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "Line 2 of \"" + EngineSees(prepared.string(), "BDMV/STREAM/restore.disc") +
                                                 "\" asks for a clip larger than any disc holds"));
  EXPECT_EQ(FilesBelow(prepared), before);
}

// A prepared 00003 of 104,000,000 bytes: head and middle of a chunk each, an
// end of 20,195,840 bytes, the middle written 3 times.
constexpr std::uint64_t End00003 = 104'000'000 - 4 * Chunk;

struct RestoreCheckCase {
  const char* name;
  std::string restoreFile;  // empty: as prepared
  std::function<void(const fs::path& stream)> change;
  std::uint64_t gives;  // what the chunks give; 0: the run restores the clip
};

class RestoreCheckUnderWineTest : public testing::TestWithParam<RestoreCheckCase> {};

// Lines whose chunks do not give the recorded size end with 99 before
// anything moves, naming the clip and both sizes; a size that is no number is
// not compared.
TEST_P(RestoreCheckUnderWineTest, ChunksMustGiveTheRecordedSize) {
  const RestoreCheckCase& c = GetParam();
  TempFolder dir;
  const fs::path prepared = dir.path() / "Prepared", stream = prepared / "BDMV/STREAM";
  ASSERT_NO_FATAL_FAILURE(PrepareOneClip(dir.path() / "Disc", prepared));
  if (!c.restoreFile.empty()) WriteFile(stream / "restore.disc", c.restoreFile);
  if (c.change) c.change(stream);
  const auto before = FilesBelow(prepared);
  const auto result = RunEngine({"-R", prepared.string()});
  if (c.gives == 0) {
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(fs::file_size(stream / "00003.m2ts"), 104'000'000u);
    return;
  }
  EXPECT_EQ(result.exitCode, 99);
  EXPECT_TRUE(IsFailureReport(result.output, "The chunks of clip \"" + EngineSees(prepared.string(), "BDMV/STREAM/00003.m2ts") +
                                                 "\" give " + std::to_string(c.gives) + " bytes, but line 2 of \"" +
                                                 EngineSees(prepared.string(), "BDMV/STREAM/restore.disc") +
                                                 "\" records 104000000"))
      << result.output;
  EXPECT_EQ(FilesBelow(prepared), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RestoreCheckUnderWineTest,
    testing::Values(
        RestoreCheckCase{"EndChunkCutShort", "",
                         [](const fs::path& stream) { fs::resize_file(stream / "00003/00003_3.m2ts", 1'000'000); },
                         4 * Chunk + 1'000'000},
        RestoreCheckCase{"CountZero", "104000000\r\n00003 0 104000000\r\n", {}, Chunk + End00003},
        RestoreCheckCase{"MistypedCount", "104000000\r\n00003 6000 104000000\r\n", {}, 6001 * Chunk + End00003},
        RestoreCheckCase{"SizeNotANumber", "104000000\r\n00003 3 many\r\n", {}, 0}),
    [](const testing::TestParamInfo<RestoreCheckCase>& param) { return std::string(param.param.name); });

// A preparation into a prepared folder that fails after it rewrote a chunk
// leaves no restore.disc: the restore then ends with 4.
TEST(RestoreCheckUnderWineTest, FailedPreparationAgainLeavesNoRestoreDisc) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared", stream = prepared / "BDMV/STREAM";
  ASSERT_NO_FATAL_FAILURE(PrepareOneClip(source, prepared));
  const std::vector<std::string> prepare = {"-r", "-p", "00000", "-t", prepared.string(), source.string()};
  // The middle chunk cannot be made again where a folder stands.
  fs::remove(stream / "00003/00003_2.m2ts");
  fs::create_directory(stream / "00003/00003_2.m2ts");
  const auto again = RunEngine(prepare);
  EXPECT_EQ(again.exitCode, 99) << again.output;
  EXPECT_FALSE(fs::exists(stream / "restore.disc"));
  EXPECT_EQ(RunEngine({"-R", prepared.string()}).exitCode, 4);
}

// Clips named in capitals: whatever -r writes, -R restores.
TEST(RestoreCaseUnderWineTest, CapitalClipNamesAreRestored) {
  TempFolder dir;
  const fs::path source = dir.path() / "Disc", prepared = dir.path() / "Prepared";
  bdgen::Disc disc;
  disc.clips = {{"00003", 104'000'000}};
  disc.playlists = {{"00000", {{"00003", {}}}, {}}};
  MakeDisc(source, disc);
  fs::rename(source / "BDMV/STREAM/00003.m2ts", source / "BDMV/STREAM/00003.M2TS");
  ASSERT_EQ(RunEngine({"-r", "-m", "00003", "-t", prepared.string(), source.string()}).exitCode, 0);
  const auto result = RunEngine({"-R", prepared.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(fs::file_size(prepared / "BDMV/STREAM/00003.M2TS"), 104'000'000u);
}

// Paths as Windows users type them for a mapped drive and a share on a
// NAS: with or without a trailing separator, with forward slashes, "\\.",
// and in the prefixed forms. Wine maps a drive letter through the prefix's
// dosdevices/<letter>: link and a share through dosdevices/unc/<server>/<share>.
class MappedPathTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || !*prefix) GTEST_SKIP() << "WINEPREFIX is not set: no prefix to map a drive and a share in";
    devices_ = fs::path(prefix) / "dosdevices";
    if (!fs::is_directory(devices_)) GTEST_SKIP() << "the prefix has no dosdevices folder";
    MakeDisc(dir_.path() / "share", SmallDisc());
    fs::create_directories(dir_.path() / "work");
    Link(devices_ / "x:", dir_.path());
    Link(devices_ / "unc" / "sarvo-nas" / "movie", dir_.path() / "share");
    Link(devices_ / "unc" / "sarvo-nas" / "work", dir_.path() / "work");
    // This wine must see both, or there is nothing to test.
    const auto probe = RunEngine({"-t", "\\\\sarvo-nas\\work\\probe", "X:\\share"});
    if (probe.exitCode != 0) GTEST_SKIP() << "this wine maps no drive or share from dosdevices:\n" << probe.output;
    fs::remove_all(dir_.path() / "work" / "probe");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove(devices_ / "x:", ignored);
    fs::remove_all(devices_ / "unc" / "sarvo-nas", ignored);
  }
  static void Link(const fs::path& at, const fs::path& to) {
    fs::create_directories(at.parent_path());
    std::error_code ignored;
    fs::remove(at, ignored);
    fs::create_directory_symlink(to, at);
  }
  TempFolder dir_;
  fs::path devices_;
};

struct FormCase {
  const char* name;
  std::string source;  // as typed
  std::string target;  // as typed; "" for the default target
  std::string copy;    // where the copy lands, below the test's folder
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.source << " -> " << c.target; }

class PathFormTest : public MappedPathTest, public testing::WithParamInterface<FormCase> {};

TEST_P(PathFormTest, CopiesAndReports) {
  const FormCase& c = GetParam();
  std::vector<std::string> args{"-f", "-p", "00000"};
  if (!c.target.empty()) args.insert(args.end(), {"-t", c.target});
  args.push_back(c.source);
  const auto result = RunEngine(args);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
  const fs::path copy = dir_.path() / c.copy;
  // The disc's BDMV (a default target lies beside it, inside the source).
  ExpectStructureCopied(dir_.path() / "share/BDMV", copy / "BDMV");
  EXPECT_TRUE(HoldsClipBytes(copy / "BDMV/STREAM/00001.m2ts", "00001", 0, 5'000'000));

  EngineOptions info;
  info.program = SarvoInfoExe();
  const auto report = RunEngine({"--text", c.source}, info);
  EXPECT_EQ(report.exitCode, 0) << report.errors;
  EXPECT_NE(report.output.find("00001"), std::string::npos) << report.output;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PathFormTest,
    testing::Values(
        FormCase{"Drive", "X:\\share", "X:\\work\\Out", "work/Out"},
        FormCase{"DriveWithSeparators", "X:\\share\\", "X:\\work\\Out\\", "work/Out"},
        FormCase{"DriveWithSlashes", "X:/share/", "X:/work/Out/", "work/Out"},
        FormCase{"DriveWithDot", "X:\\share\\.", "X:\\work\\Out\\.", "work/Out"},
        FormCase{"PrefixedDrive", "\\\\?\\X:\\share\\", "\\\\?\\X:\\work\\Out\\", "work/Out"},
        FormCase{"PrefixedDriveWithSlashes", "\\\\?\\X:\\share/", "\\\\?\\X:\\work/Out/.", "work/Out"},
        FormCase{"ShareRoot", "\\\\sarvo-nas\\movie", "\\\\sarvo-nas\\work\\Out", "work/Out"},
        FormCase{"ShareRootWithSeparator", "\\\\sarvo-nas\\movie\\", "\\\\sarvo-nas\\work\\", "work"},
        FormCase{"ShareWithSlashes", "//sarvo-nas/movie/", "//sarvo-nas/work/Out/", "work/Out"},
        FormCase{"PrefixedShare", "\\\\?\\UNC\\sarvo-nas\\movie\\", "\\\\?\\UNC\\sarvo-nas\\work\\Out\\", "work/Out"},
        FormCase{"PrefixedShareWithDot", "\\\\?\\UNC\\sarvo-nas\\movie\\.", "\\\\?\\UNC\\sarvo-nas\\work\\.", "work"},
        // Without a target the copy goes into the source; a name ending in
        // a separator is empty, and Windows keeps "Sarvo -" of "Sarvo - ".
        FormCase{"DefaultTargetOnAShare", "\\\\sarvo-nas\\movie\\", "", "share/Sarvo -"},
        FormCase{"DefaultTargetOnADrive", "X:\\share", "", "share/Sarvo - share"}),
    [](const testing::TestParamInfo<FormCase>& param) { return std::string(param.param.name); });

// A target on a share ending in a space or a dot: refused before anything is made.
TEST_F(MappedPathTest, ShareTargetEndingInASpaceIsRefused) {
  const auto before = FilesBelow(dir_.path());
  const auto result = RunEngine({"-t", "\\\\sarvo-nas\\work\\Tgt ", "X:\\share"});
  EXPECT_EQ(result.exitCode, 3) << result.output;
  EXPECT_NE(result.errors.find("\"\\\\sarvo-nas\\work\\Tgt \" is not used: its name ends in a space"), std::string::npos)
      << result.errors;
  EXPECT_EQ(FilesBelow(dir_.path()), before);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "work"));
}

// SarvoInfo.exe --library on a drive's root, a share and their other
// forms: each disc once, named as the folder given was typed, joined with "\".
TEST_F(MappedPathTest, LibraryScanOnDrivesAndShares) {
  MakeDisc(dir_.path() / "work" / "Films" / "Second", SmallDisc());
  struct Case {
    std::string folder;
    std::vector<std::string> sources;
  };
  const Case cases[] = {
      {"X:\\", {"X:\\share", "X:\\work\\Films\\Second"}},
      {"X:/", {"X:/share", "X:/work\\Films\\Second"}},
      {"X:\\work\\", {"X:\\work\\Films\\Second"}},
      {"\\\\?\\X:\\", {"\\\\?\\X:\\share", "\\\\?\\X:\\work\\Films\\Second"}},
      {"\\\\sarvo-nas\\movie\\", {"\\\\sarvo-nas\\movie"}},
      {"\\\\sarvo-nas\\work", {"\\\\sarvo-nas\\work\\Films\\Second"}},
      {"\\\\?\\UNC\\sarvo-nas\\work\\", {"\\\\?\\UNC\\sarvo-nas\\work\\Films\\Second"}},
  };
  EngineOptions info;
  info.program = SarvoInfoExe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto run = RunEngine({"--csv", "--library", c.folder}, info);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> sources;
    std::istringstream rows(run.output);
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) {
      ASSERT_TRUE(row.ends_with(",0,\r")) << row;  // read, no error
      sources.push_back(row.substr(0, row.find(',')));
    }
    EXPECT_EQ(sources, c.sources);
  }
}

}  // namespace
}  // namespace sv::test
