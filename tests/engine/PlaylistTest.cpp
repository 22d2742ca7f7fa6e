/*
 * Builds playlist files in memory, byte by byte, and checks which clip names the reader takes from
 * them and when it raises a WorkerError instead. The synthetic files share one layout: a start
 * offset at byte 8, the item count 6 bytes after that start, and the items from 10 bytes after it.
 * Further tests check clip names and file name patterns on their own. The last test compares the
 * reader with tables of expected results for real playlists, and is skipped where the first table
 * is absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Playlist.h"
#include "Worker.h"
#include "TempDir.h"
#include "TextSplit.h"

namespace sv {
namespace {

using Names = std::vector<std::string>;

// Writes the low `count` bytes of the value with the highest byte first, padding the string with
// zeros when it is too short. Put(bytes, 8, 58, 4) stores 00 00 00 3A. The count must be at most
// 4, since a larger one would shift a 32-bit value by 32 bits or more.
void Put(std::string& bytes, std::size_t offset, std::uint32_t value, unsigned count) {
  if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
  for (unsigned i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

// A playlist with the PlayList section at `start` and PlayItems of the given
// lengths (not counting their two length bytes).
std::string Playlist(std::uint32_t start, const Names& clips, const std::vector<std::uint16_t>& lengths) {
  // Each clip needs an entry in `lengths` of at least 5, or the next item would overwrite its
  // name. Names must have five characters, or replace() would shift the bytes behind them.
  std::string bytes = "MPLS0200";
  Put(bytes, 8, start, 4);
  Put(bytes, start + 6, static_cast<std::uint32_t>(clips.size()), 2);
  // With start 58 the count lies at bytes 64 and 65 and the first item at 68. An item of length 82
  // takes 84 bytes, so the next one begins at 152.
  std::size_t item = start + 10;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    Put(bytes, item, lengths[i], 2);
    // The string grows before the name goes in, because replace() throws when its position is past
    // the end.
    bytes.resize(std::max(bytes.size(), item + 2 + lengths[i]), '\0');
    bytes.replace(item + 2, 5, clips[i]);
    item += 2 + lengths[i];
  }
  return bytes;
}

struct PlaylistCase {
  // Becomes the last part of the test's name, so it may hold only letters and digits.
  const char* name;
  std::string bytes;
  Names expected;  // empty with `fails`: raises "Stream read error"
  bool fails = false;
};

class PlaylistReaderTest : public testing::TestWithParam<PlaylistCase> {};

TEST_P(PlaylistReaderTest, ReadsEveryPlayItemsClip) {
  const auto& c = GetParam();
  if (c.fails) {
    // Caught by hand rather than with EXPECT_THROW so that the text can be compared too.
    try {
      PlaylistClipNames(c.bytes);
      FAIL() << "no failure raised";
    } catch (const WorkerError& failure) {
      EXPECT_STREQ(failure.what(), "Stream read error");
    }
  } else {
    EXPECT_EQ(PlaylistClipNames(c.bytes), c.expected);
  }
}

// Changes the count alone, in a copy, so that it can disagree with the items that are really
// there.
std::string WithCount(std::string bytes, std::uint32_t start, std::uint32_t count) {
  Put(bytes, start + 6, count, 2);
  return bytes;
}

// The cut at 60 bytes keeps the start at 58 but loses the count at 64. With a count of 2 for one
// item, the second would begin at 152, exactly the end of the file. In the last case the start is
// FFFFFFFF: in 32-bit arithmetic, adding 6 would wrap to 5 and land inside the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistReaderTest,
    testing::Values(
        PlaylistCase{"TwoItems", Playlist(58, {"00001", "00002"}, {82, 82}), {"00001", "00002"}},
        PlaylistCase{"OddLengthsAndRepeats", Playlist(40, {"00003", "00003", "00009"}, {7, 131, 5}),
                     {"00003", "00003", "00009"}},
        PlaylistCase{"CountZero", WithCount(Playlist(58, {"00001"}, {82}), 58, 0), {}},
        PlaylistCase{"OtherHeaderSameOffsets", "XXXX" + Playlist(58, {"00001"}, {82}).substr(4), {"00001"}},
        PlaylistCase{"Empty", "", {}, true},
        PlaylistCase{"StartBeyondEnd", Playlist(58, {"00001"}, {82}).substr(0, 60), {}, true},
        PlaylistCase{"CountBeyondItems", WithCount(Playlist(58, {"00001"}, {82}), 58, 2), {}, true},
        PlaylistCase{"NameCutByTheEnd", Playlist(58, {"00001"}, {82}).substr(0, 58 + 10 + 2 + 3), {}, true},
        PlaylistCase{"HugeStart", WithCount("MPLS0200\xff\xff\xff\xff", 0, 0).substr(0, 12), {}, true}),
    [](const testing::TestParamInfo<PlaylistCase>& param) { return param.param.name; });

TEST(PlaylistReaderTest, CutAtEveryLengthFailsCleanlyOrReadsAllNames) {
  const std::string whole = Playlist(58, {"00001", "00002", "00003"}, {20, 30, 40});
  const Names all{"00001", "00002", "00003"};
  // The last PlayItem's length is not read, so its name is the last byte needed.
  const std::size_t needed = 58 + 10 + 22 + 32 + 2 + 5;
  // The items begin at 68, 90 and 122, so the last name ends at byte 129 of 164. Lengths 0 to 128
  // must raise and 129 to 164 must give all three names; a shortened list is never accepted.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    if (length < needed) {
      EXPECT_THROW(PlaylistClipNames(cut), WorkerError) << "length " << length;
    } else {
      EXPECT_EQ(PlaylistClipNames(cut), all) << "length " << length;
    }
  }
}

TEST(ClipNameTest, NamesThatLeaveTheStreamFolderAreUnsafe) {
  for (const char* name : {"00001", "0000A", "a b.c"}) EXPECT_TRUE(IsSafeClipName(name)) << name;
  // The last name holds a zero byte, so its length is given explicitly. Its literal is split
  // because "\001" would be read as one octal character.
  for (const std::string& name : std::vector<std::string>{"../00", "a/b01", "a\\b01", "C:123", std::string("00\0" "01", 5)})
    EXPECT_FALSE(IsSafeClipName(name)) << name;
}

TEST(ClipPatternTest, UpToFiveCharactersAndM2tsWithoutCase) {
  // The part before the extension may be empty or contain dots: "a.b.m2ts" has the three
  // characters "a.b" there.
  for (const char* name : {"00001.m2ts", "00001.M2TS", "1.m2ts", "abcde.M2ts", ".m2ts", "a.b.m2ts"})
    EXPECT_TRUE(MatchesClipPattern(name)) << name;
  for (const char* name : {"000001.m2ts", "00001.m2ts.bak", "00001.mts", "00001m2ts", "restore.disc", "00001"})
    EXPECT_FALSE(MatchesClipPattern(name)) << name;
}

// Real playlists from pressed discs, with the clip lists that two other
// readers agree on. The folder is not part of a user's clone: skip without it.
std::filesystem::path RealFixtures() {
  if (const char* dir = std::getenv("SARVO_REAL_FIXTURES")) return dir;
  return SARVO_REAL_FIXTURES_DIR;
}

TEST(RealPlaylistTest, MatchesTheExpectedClipLists) {
  const auto root = RealFixtures();
  if (!std::filesystem::exists(root / "expected-clips.tsv")) GTEST_SKIP() << "no real fixtures at " << root;
  std::istringstream table(test::ReadFile(root / "expected-clips.tsv"));
  std::string line;
  std::getline(table, line);  // header
  int checked = 0;
  while (std::getline(table, line)) {
    if (line.empty()) continue;
    const auto fields = SplitText(line, "\t", false);
    ASSERT_GE(fields.size(), 3u) << line;
    const Names expected = SplitText(fields[2], ",", true);
    // Checks the table against itself: its second column must equal the number of names in its
    // third.
    EXPECT_EQ(expected.size(), std::stoul(fields[1])) << fields[0];
    EXPECT_EQ(PlaylistClipNames(test::ReadFile(root / fields[0])), expected) << fields[0];
    ++checked;
  }
  // Without this, a table with no rows would pass, having compared nothing.
  EXPECT_GT(checked, 10);

  std::istringstream invalid(test::ReadFile(root / "expected-invalid.tsv"));
  std::getline(invalid, line);
  while (std::getline(invalid, line)) {
    if (line.empty()) continue;
    const auto file = SplitText(line, "\t", false)[0];
    EXPECT_THROW(PlaylistClipNames(test::ReadFile(root / file)), WorkerError) << file;
  }
}

}  // namespace
}  // namespace sv
