/*
 * Checks the playlist readers against byte strings built here, a generated playlist and real
 * files. Put writes big-endian fields, and Playlist and FullPlaylist use it to lay out small
 * playlists whose offsets the tests know. WithCount and WithField then spoil one field in a copy,
 * so that a failure can be traced to that field. The names reader and the whole reader are also
 * compared with each other. A read past the end must raise ReadOverrun, or give nullopt from
 * ReadPlaylistClipNames. Tests on real files skip themselves when the fixtures are absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <set>
#include <sstream>

#include "disc/Playlist.h"
#include "support/TempFolder.h"
#include "bdgen.h"
#include "platform/TextSplit.h"

namespace sv {
namespace {

using Names = std::vector<std::string>;

// Writes `value` as `count` big-endian bytes and first grows the string with zeros where it is too
// short. Put(bytes, 8, 58, 4) stores 00 00 00 3A at 8 to 11. `count` must stay at 4 or below,
// since a larger one would shift a 32-bit value by its whole width.
void Put(std::string& bytes, std::size_t offset, std::uint32_t value, unsigned count) {
  if (bytes.size() < offset + count) bytes.resize(offset + count, '\0');
  for (unsigned i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}

// A playlist with the PlayList section at `start` and PlayItems of the given
// lengths (not counting their two length bytes).
std::string Playlist(std::uint32_t start, const Names& clips, const std::vector<std::uint16_t>& lengths) {
  std::string bytes = "MPLS0200";
  Put(bytes, 8, start, 4);
  // The bytes from `start` to `start` + 5 stay zero, so a reader that took a limit from them would
  // fail on these playlists.
  Put(bytes, start + 6, static_cast<std::uint32_t>(clips.size()), 2);
  std::size_t item = start + 10;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // `lengths` needs an entry for each clip, and each length must be at least 5 to leave room for
    // the name.
    Put(bytes, item, lengths[i], 2);
    bytes.resize(std::max(bytes.size(), item + 2 + lengths[i]), '\0');
    bytes.replace(item + 2, 5, clips[i]);
    // The stored length leaves out its own two bytes, so they are added to reach the next item.
    // With start 40 and lengths 7, 131 and 5, the items begin at 50, 59 and 192 and the string
    // ends at 199.
    item += 2 + lengths[i];
  }
  return bytes;
}

struct PlaylistCase {
  const char* name;
  std::string bytes;
  // An empty list without `fails` is a real expectation: the playlist reads well and names no
  // clips, as in CountZero.
  Names expected;  // empty with `fails`: raises ReadOverrun
  bool fails = false;
};

class PlaylistReaderTest : public testing::TestWithParam<PlaylistCase> {};

// The clips are compared as an ordered list, so a clip played twice must come back twice and in
// its place.
TEST_P(PlaylistReaderTest, ReadsEveryPlayItemsClip) {
  const auto& c = GetParam();
  if (c.fails) {
    EXPECT_THROW(PlaylistClipNames(c.bytes), ReadOverrun);
  } else {
    EXPECT_EQ(PlaylistClipNames(c.bytes), c.expected);
  }
}

// Changes the item count but not the items, so the two can disagree. The string is taken by value,
// which leaves the caller's copy as it was.
std::string WithCount(std::string bytes, std::uint32_t start, std::uint32_t count) {
  Put(bytes, start + 6, count, 2);
  return bytes;
}

// A one-item playlist with start 58 and length 82 is 152 bytes long, so a count of 2 sends the
// reader to an item at 152, just past the end. Cutting to 60 bytes removes the count at 64, and
// cutting to 73 leaves three characters of the name. In HugeStart the count lands on bytes 6 and
// 7, before the start field, which therefore keeps its 0xffffffff.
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

// Runs both forms of the names reader over each prefix: the throwing one must raise ReadOverrun
// exactly where the other gives nullopt.
TEST(PlaylistReaderTest, CutAtEveryLengthFailsCleanlyOrReadsAllNames) {
  const std::string whole = Playlist(58, {"00001", "00002", "00003"}, {20, 30, 40});
  const Names all{"00001", "00002", "00003"};
  // The last PlayItem's length is not read, so its name is the last byte needed.
  const std::size_t needed = 58 + 10 + 22 + 32 + 2 + 5;
  // The whole string has 164 bytes and `needed` is 129, so lengths 0 to 128 must fail and 129 to
  // 164 must read all three names. A partial list is never accepted, even when the first names are
  // complete.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const std::string cut = whole.substr(0, length);
    if (length < needed) {
      EXPECT_THROW(PlaylistClipNames(cut), ReadOverrun) << "length " << length;
      EXPECT_EQ(ReadPlaylistClipNames(cut), std::nullopt) << "length " << length;
    } else {
      EXPECT_EQ(PlaylistClipNames(cut), all) << "length " << length;
      EXPECT_EQ(ReadPlaylistClipNames(cut), all) << "length " << length;
    }
  }
}

TEST(ClipPatternTest, UpToFiveCharactersAndM2tsWithoutCase) {
  // The part before the extension may be empty and may itself hold a dot: "a.b" counts as three
  // characters.
  for (const char* name : {"00001.m2ts", "00001.M2TS", "1.m2ts", "abcde.M2ts", ".m2ts", "a.b.m2ts"})
    EXPECT_TRUE(MatchesClipPattern(name)) << name;
  // The first name has six characters before the extension. The others lack a final ".m2ts", among
  // them one without its dot and one with more text after it.
  for (const char* name : {"000001.m2ts", "00001.m2ts.bak", "00001.mts", "00001m2ts", "restore.disc", "00001"})
    EXPECT_FALSE(MatchesClipPattern(name)) << name;
}

// Real playlists from pressed discs, with the clip lists that two other
// readers agree on. The folder is not part of a user's clone: skip without it.
std::filesystem::path RealFixtures() {
  // The environment variable wins over the folder compiled in, so that a built test can be pointed
  // at other fixtures.
  if (const char* dir = std::getenv("SARVO_REAL_FIXTURES")) return dir;
  return SARVO_REAL_FIXTURES_DIR;
}

// Reads a tab-separated table with the file in column 0, the number of clips in column 1 and their
// names, joined by commas, in column 2.
TEST(RealPlaylistTest, MatchesTheExpectedClipLists) {
  const auto root = RealFixtures();
  // GTEST_SKIP returns from the function it stands in, so this check is repeated in the test
  // bodies and cannot move into RealFixtures.
  if (!std::filesystem::exists(root / "expected-clips.tsv")) GTEST_SKIP() << "no real fixtures at " << root;
  std::istringstream table(test::ReadFile(root / "expected-clips.tsv"));
  std::string line;
  std::getline(table, line);  // header
  int checked = 0;
  while (std::getline(table, line)) {
    if (line.empty()) continue;
    const auto fields = SplitText(line, "\t", false);
    // Must be an ASSERT, since the lines below index the fields and a short row would read past
    // the vector.
    ASSERT_GE(fields.size(), 3u) << line;
    const Names expected = SplitText(fields[2], ",", true);
    // Checks the table against itself first: a row whose count and list disagree is reported apart
    // from a fault in the reader.
    EXPECT_EQ(expected.size(), std::stoul(fields[1])) << fields[0];
    EXPECT_EQ(PlaylistClipNames(test::ReadFile(root / fields[0])), expected) << fields[0];
    ++checked;
  }
  // A table with only a header would pass the loop without checking anything, so at least 11 rows
  // are required.
  EXPECT_GT(checked, 10);

  // The second table names files that both readers must reject. `line` is reused, and its header
  // row is dropped in the same way.
  std::istringstream invalid(test::ReadFile(root / "expected-invalid.tsv"));
  std::getline(invalid, line);
  while (std::getline(invalid, line)) {
    if (line.empty()) continue;
    const auto file = SplitText(line, "\t", false)[0];
    EXPECT_THROW(PlaylistClipNames(test::ReadFile(root / file)), ReadOverrun) << file;
    EXPECT_THROW(ReadPlaylist(test::ReadFile(root / file)), ReadOverrun) << file;
  }
}


// Pins the limits on which the playlist readers rest: a read may end exactly at the last byte, but
// neither start nor end beyond it.
TEST(ByteReaderTest, ReadsInsideAndFailsOnOverrun) {
  const ByteReader bytes(std::string_view("\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(bytes.BigEndian(0, 4), 0x01020304u);
  EXPECT_EQ(bytes.BigEndian(4, 1), 0x05u);
  EXPECT_EQ(bytes.Slice(3, 2), std::string_view("\x04\x05", 2));
  // An empty slice at the very end is allowed, while the same empty slice one byte further, at 6,
  // must throw.
  EXPECT_EQ(bytes.Slice(5, 0), std::string_view());
  EXPECT_THROW(bytes.BigEndian(2, 4), ReadOverrun);
  EXPECT_THROW(bytes.BigEndian(5, 1), ReadOverrun);
  EXPECT_THROW(bytes.Slice(6, 0), ReadOverrun);
  // 1 + UINT64_MAX wraps to 0, so a check that just added offset and size would let this through.
  // The next line does the same from the other side: UINT64_MAX + 2 wraps to 1.
  EXPECT_THROW(bytes.Slice(1, UINT64_MAX), ReadOverrun);
  EXPECT_THROW(bytes.BigEndian(UINT64_MAX, 2), ReadOverrun);
}

// A playlist with whole PlayItems (IN and OUT times, angles) and marks.
struct ItemSpec {
  // Must have five characters: FullPlaylist writes it with "M2TS" behind it over a nine-byte
  // field, and another length would shift all that follows.
  std::string clip;
  std::uint32_t in, out;
  Names angles;  // angles 2..n
};
// `item` is the zero-based index of the PlayItem that the mark belongs to, and `time` is in the
// same ticks as the item's IN and OUT times. Marks of type 1 are the ones the tests expect to be
// counted as chapters.
struct MarkSpec {
  std::uint8_t type;
  std::uint16_t item;
  std::uint32_t time;
};

// Lays out the header, the PlayItems from byte 68 and the marks straight after the last item. The
// SubPath count at `start` + 8 is left zero, so these playlists have none.
std::string FullPlaylist(const std::vector<ItemSpec>& items, const std::vector<MarkSpec>& marks) {
  std::string bytes = "MPLS0200";
  const std::uint32_t start = 58;
  Put(bytes, start + 6, static_cast<std::uint32_t>(items.size()), 2);
  std::size_t at = start + 10;
  for (const auto& item : items) {
    // A plain item has 34 bytes after its length, the last two being a zero stream table length.
    // Two further angles add 2 + 20, giving 56: the angle entries stand at `at` + 36 and `at` +
    // 46, and the zero table length moves to `at` + 56.
    const std::size_t length = 34 + (item.angles.empty() ? 0 : 2 + 10 * item.angles.size());
    Put(bytes, at, static_cast<std::uint32_t>(length), 2);
    bytes.resize(at + 2 + length, '\0');
    bytes.replace(at + 2, 9, item.clip + "M2TS");
    if (!item.angles.empty()) {
      Put(bytes, at + 12, 0x10, 1);
      // The stored count includes the first angle, which is the item's own clip, hence the + 1.
      Put(bytes, at + 34, static_cast<std::uint32_t>(item.angles.size() + 1), 1);
      for (std::size_t a = 0; a < item.angles.size(); ++a) bytes.replace(at + 36 + 10 * a, 5, item.angles[a]);
    }
    Put(bytes, at + 14, item.in, 4);
    Put(bytes, at + 18, item.out, 4);
    at += 2 + length;
  }
  Put(bytes, 8, start, 4);
  // The marks start where the items end, so this header field can be filled in only after the
  // loop.
  Put(bytes, 12, static_cast<std::uint32_t>(at), 4);
  Put(bytes, at + 4, static_cast<std::uint32_t>(marks.size()), 2);
  for (std::size_t m = 0; m < marks.size(); ++m) {
    const std::size_t mark = at + 6 + 14 * m;
    Put(bytes, mark + 1, marks[m].type, 1);
    Put(bytes, mark + 2, marks[m].item, 2);
    Put(bytes, mark + 4, marks[m].time, 4);
    // Writes the last of the mark's 14 bytes. The time ends at byte 7, so without this the final
    // mark would be six bytes short.
    Put(bytes, mark + 13, 0, 1);
  }
  return bytes;
}

Names Clips(const PlaylistInfo& info) {
  Names names;
  for (const auto& item : info.items) names.push_back(item.clip);
  return names;
}

// Joins the further angles of the items in play order. Which item an angle came from is lost, and
// repeats are kept.
Names AngleClips(const PlaylistInfo& info) {
  Names names;
  for (const auto& item : info.items) names.insert(names.end(), item.angleClips.begin(), item.angleClips.end());
  return names;
}

// Covers an ordinary item, one whose OUT time lies before its IN time, and one with two further
// angles, then checks that both readers name the same clips.
TEST(PlaylistInfoTest, TimesMarksAndAngles) {
  const std::string bytes = FullPlaylist(
      {{"00001", 45'000, 90'000 * 60, {}}, {"00002", 100, 50, {}}, {"00003", 0, 45'000, {"00004", "00005"}}},
      {{1, 0, 45'000}, {2, 1, 100}, {1, 2, 0}});
  const PlaylistInfo info = ReadPlaylist(bytes);
  EXPECT_EQ(Clips(info), (Names{"00001", "00002", "00003"}));
  EXPECT_EQ(info.items[0].inTime, 45'000u);
  EXPECT_EQ(info.items[0].outTime, 5'400'000u);
  EXPECT_EQ(info.items[1].Duration(), 0u);  // ends before it starts
  // The first item lasts 5'400'000 - 45'000 ticks and the third 45'000. The second, from 100 to
  // 50, must add 0: an unsigned difference would wrap and swamp the sum.
  EXPECT_EQ(info.Duration(), 5'355'000u + 45'000u);
  ASSERT_EQ(info.marks.size(), 3u);
  EXPECT_EQ(info.marks[1].type, 2);
  EXPECT_EQ(info.marks[1].playItem, 1);
  EXPECT_EQ(info.marks[1].time, 100u);
  EXPECT_EQ(info.ChapterCount(), 2u);
  EXPECT_EQ(AngleClips(info), (Names{"00004", "00005"}));
  // Two further angles and the item's own clip make three. The items without angles do not lower
  // the result.
  EXPECT_EQ(info.AngleCount(), 3u);
  EXPECT_EQ(PlaylistClipNames(bytes), Clips(info));
}

// Works on a copy, so each case below differs from the good playlist in a single field.
std::string WithField(std::string bytes, std::size_t offset, std::uint32_t value, unsigned count) {
  Put(bytes, offset, value, count);
  return bytes;
}

TEST(PlaylistInfoTest, HostileFieldsFailCleanly) {
  const std::string good = FullPlaylist({{"00001", 0, 45'000, {"00002"}}}, {{1, 0, 0}});
  const std::size_t item = 58 + 10;
  // The tail is 4 bytes of length, 2 of count and one 14-byte mark. The item takes 2 + 46 bytes
  // from 68, so the marks begin at 116 in a file of 136 bytes, with their count at `marks` + 4.
  const std::size_t marks = good.size() - 6 - 14;
  // Some of these stay inside the file yet must fail. An item length of 12 ends the item at `item`
  // + 14, just where its IN time begins, so reads have to be limited by the item and not by the
  // file alone.
  const std::vector<std::pair<const char*, std::string>> cases{
      {"item count beyond the file", WithField(good, 58 + 6, 0xffff, 2)},
      {"item length beyond the file", WithField(good, item, 0xffff, 2)},
      {"item too short for its times", WithField(good, item, 12, 2)},
      {"angles beyond the item", WithField(good, item + 34, 200, 1)},
      {"mark start beyond the file", WithField(good, 12, 0xfffffff0, 4)},
      {"mark count beyond the file", WithField(good, marks + 4, 0xffff, 2)},
  };
  // Shows first that the unchanged playlist reads, so the failures below come from the changed
  // field.
  ASSERT_NO_THROW(ReadPlaylist(good));
  for (const auto& [name, bytes] : cases) EXPECT_THROW(ReadPlaylist(bytes), ReadOverrun) << name;
}

// Every cut of a real playlist either fails cleanly or, once the file holds
// everything the reader needs, reads what the whole file reads.
TEST(RealPlaylistTest, EveryCutFailsCleanlyOrReadsTheWhole) {
  const auto root = RealFixtures();
  for (const char* file : {"chaptertool/conan-zero/BDMV/PLAYLIST/00001.mpls", "chaptertool/loose/00002_MultiAngle.mpls",
                           "chaptertool/loose/00003_Padding_Zero.mpls", "chaptertool/loose/00020_Terminator2.mpls"}) {
    if (!std::filesystem::exists(root / file)) GTEST_SKIP() << "no real fixtures at " << root;
    const std::string whole = test::ReadFile(root / file);
    const PlaylistInfo expected = ReadPlaylist(whole);
    // Set by the first cut that reads. From then on a longer cut may not fail, so there is one
    // length at which failing turns into reading.
    bool readSome = false;
    // The upper limit is included: the last pass reads the whole file.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
      try {
        const PlaylistInfo cut = ReadPlaylist(std::string_view(whole).substr(0, length));
        EXPECT_EQ(Clips(cut), Clips(expected)) << file << " cut at " << length;
        EXPECT_EQ(cut.Duration(), expected.Duration()) << file << " cut at " << length;
        EXPECT_EQ(cut.marks.size(), expected.marks.size()) << file << " cut at " << length;
        EXPECT_EQ(cut.subPaths.size(), expected.subPaths.size()) << file << " cut at " << length;
        EXPECT_EQ(cut.items.back().streams.audio.size(), expected.items.back().streams.audio.size()) << file;
        readSome = true;
      } catch (const ReadOverrun&) {
        EXPECT_FALSE(readSome) << file << ": fails at " << length << " after a shorter cut read";
      }
    }
    EXPECT_TRUE(readSome) << file;
  }
}

// h:mm:ss, rounded to the nearest second.
std::string Clock(std::uint64_t ticks) {
  // Adding half a second's ticks before the division rounds to the nearest second instead of down.
  const std::uint64_t seconds = (ticks + PlaylistClock / 2) / PlaylistClock;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

TEST(RealPlaylistTest, MainTitleOfConanZero) {
  // bdmv-manifest.json: another program's reading of the main title.
  const auto file = RealFixtures() / "chaptertool/conan-zero/BDMV/PLAYLIST/00001.mpls";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no real fixtures";
  const PlaylistInfo info = ReadPlaylist(test::ReadFile(file));
  // 1:50:16 stands for 6616 seconds: 6616 / 3600 is 1, 6616 / 60 % 60 is 50 and 6616 % 60 is 16.
  EXPECT_EQ(Clock(info.Duration()), "1:50:16");
  EXPECT_EQ(info.ChapterCount(), 18u);
  EXPECT_EQ(Clips(info), Names{"00006"});
  EXPECT_EQ(info.AngleCount(), 1u);
}

// The whole reader agrees with the clip lists (108 and 300 PlayItems among
// them) and with the angle clips that the fixtures list for angles 2..n.
TEST(RealPlaylistTest, WholeReaderMatchesClipsAndAngles) {
  const auto root = RealFixtures();
  if (!std::filesystem::exists(root / "extra-clips.tsv")) GTEST_SKIP() << "no real fixtures at " << root;
  std::istringstream table(test::ReadFile(root / "extra-clips.tsv"));
  std::string line;
  std::getline(table, line);  // header
  // Collected over the table to prove that it really holds the special cases. The expectations
  // after the loop are exact, so adding fixtures with angles or a longer playlist means changing
  // them.
  std::size_t withAngles = 0, longest = 0;
  while (std::getline(table, line)) {
    if (line.empty()) continue;
    const auto fields = SplitText(line, "\t", false);
    ASSERT_GE(fields.size(), 5u) << line;
    const std::string bytes = test::ReadFile(root / fields[0]);
    const PlaylistInfo info = ReadPlaylist(bytes);
    EXPECT_EQ(Clips(info), PlaylistClipNames(bytes)) << fields[0];
    EXPECT_EQ(AngleClips(info), SplitText(fields[4], ",", true)) << fields[0];
    EXPECT_GT(info.Duration(), 0u) << fields[0];
    if (!fields[4].empty()) ++withAngles;
    longest = std::max(longest, info.items.size());
  }
  EXPECT_EQ(withAngles, 2u);
  EXPECT_EQ(longest, 300u);

  const auto angles = [&](const char* file) { return ReadPlaylist(test::ReadFile(root / file)).AngleCount(); };
  EXPECT_EQ(angles("chaptertool/loose/00800_4Angle.mpls"), 4u);
  EXPECT_EQ(angles("chaptertool/loose/00002_MultiAngle.mpls"), 2u);
  const PlaylistInfo many = ReadPlaylist(test::ReadFile(root / "bdpl/disc25/BDMV/PLAYLIST/00003.mpls"));
  EXPECT_EQ(many.items.size(), 108u);
  const Names clips = Clips(many);
  // A set drops repeats, so a size of 108 shows that the 108 items all name different clips.
  EXPECT_EQ(std::set<std::string>(clips.begin(), clips.end()).size(), 108u);
}

// The STN_table and the SubPaths of a generated playlist, and hostile values
// in each of their counts and lengths.
TEST(PlaylistInfoTest, StreamsAndSubPaths) {
  // In order: the playlist's number, its PlayItems, one SubPath with two clips, the audio
  // languages, the subtitle languages and the number of chapters, as the expectations below read
  // them back.
  bdgen::Playlist playlist{"00001", {{"00001", {}}}, {{"00007", "00008"}}, {"jpn", "fra"}, {"eng"}, 2};
  const std::string good = bdgen::MplsBytes(playlist);
  const PlaylistInfo info = ReadPlaylist(good);
  ASSERT_EQ(info.items.size(), 1u);
  const StreamTable& streams = info.items[0].streams;
  ASSERT_EQ(streams.video.size(), 1u);
  EXPECT_EQ(streams.video[0].codingType, 0x1B);
  EXPECT_EQ(streams.video[0].format, 6);
  ASSERT_EQ(streams.audio.size(), 2u);
  EXPECT_EQ(streams.audio[1].codingType, 0x81);
  EXPECT_EQ(streams.audio[1].language, "fra");
  ASSERT_EQ(streams.subtitles.size(), 1u);
  EXPECT_EQ(streams.subtitles[0].language, "eng");
  ASSERT_EQ(info.subPaths.size(), 1u);
  EXPECT_EQ(info.subPaths[0].type, 3);
  ASSERT_EQ(info.subPaths[0].items.size(), 2u);
  EXPECT_EQ(info.subPaths[0].items[1].clip, "00008");
  EXPECT_EQ(info.ChapterCount(), 2u);

  const ByteReader bytes(good);
  // The offsets are worked out from the generated bytes, so they follow the generator's section
  // start and item length. They still assume one PlayItem without further angles, which puts the
  // stream table at `item` + 34 and the SubPath right behind the item.
  const std::size_t start = bytes.BigEndian(8, 4);
  const std::size_t item = start + 10;
  const std::size_t table = item + 34;
  const std::size_t subPath = item + 2 + bytes.BigEndian(item, 2);
  const std::size_t subItem = subPath + 10;
  // The first stream entry begins with a length byte at `table` + 16. Its attributes, with a
  // length byte of their own, follow that many bytes later.
  const std::size_t firstAttributes = table + 16 + 1 + bytes.BigEndian(table + 16, 1);
  const std::vector<std::pair<const char*, std::string>> cases{
      {"STN_table beyond its item", WithField(good, table, 0xffff, 2)},
      {"audio count beyond the table", WithField(good, table + 5, 0xff, 1)},
      {"subtitle count beyond the table", WithField(good, table + 6, 0x40, 1)},
      {"stream entry beyond the table", WithField(good, table + 16, 0xff, 1)},
      {"stream attributes beyond the table", WithField(good, firstAttributes, 0xff, 1)},
      {"SubPath count beyond the file", WithField(good, start + 8, 0xffff, 2)},
      {"SubPath length beyond the file", WithField(good, subPath, 0xfffffff0, 4)},
      {"SubPlayItem count beyond its SubPath", WithField(good, subPath + 9, 0xff, 1)},
      {"SubPlayItem length beyond its SubPath", WithField(good, subItem, 0xffff, 2)},
      {"multiple clip entries beyond the SubPlayItem", WithField(good, subItem + 14, 0x03, 1)},
  };
  for (const auto& [name, bad] : cases) EXPECT_THROW(ReadPlaylist(bad), ReadOverrun) << name;
  // The names reader reads none of it.
  for (const auto& [name, bad] : cases) EXPECT_EQ(PlaylistClipNames(bad), Names{"00001"}) << name;
}

// SubPath types and clips as the fixtures list them (00020_Terminator2's
// picture-in-picture SubPath among them).
TEST(RealPlaylistTest, SubPathsMatchTheFixtures) {
  const auto root = RealFixtures();
  if (!std::filesystem::exists(root / "extra-clips.tsv")) GTEST_SKIP() << "no real fixtures at " << root;
  std::istringstream table(test::ReadFile(root / "extra-clips.tsv"));
  std::string line;
  std::getline(table, line);  // header
  int checked = 0;
  while (std::getline(table, line)) {
    if (line.empty()) continue;
    auto fields = SplitText(line, "\t", false);
    // The last column may be missing from a row, so the row is filled up with empty fields before
    // fields[5] is read.
    fields.resize(6);
    const PlaylistInfo info = ReadPlaylist(test::ReadFile(root / fields[0]));
    EXPECT_EQ(std::to_string(info.subPaths.size()), fields[2]) << fields[0];
    Names types, clips;
    for (const SubPath& path : info.subPaths) {
      types.push_back(std::to_string(path.type));
      for (const SubPlayItem& item : path.items) {
        clips.push_back(item.clip);
        // Further clips go directly behind the SubPlayItem's own one, because the table lists them
        // in that order and the lists are compared in order.
        clips.insert(clips.end(), item.moreClips.begin(), item.moreClips.end());
      }
    }
    EXPECT_EQ(types, SplitText(fields[3], ",", true)) << fields[0];
    EXPECT_EQ(clips, SplitText(fields[5], ",", true)) << fields[0];
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace sv
