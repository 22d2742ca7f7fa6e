// Tests of the sample-disc generator: the clip byte pattern and its checker,
// the navigation files read back by a small reader of our own, and whole discs.
#include "bdgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bdgen_args.h"

namespace fs = std::filesystem;

namespace {

// Sizes and offsets one below, at and one above this value put the block seam under test. If the
// generator's block size changes and this doesn't, those cases still pass but no longer probe the
// seam.
constexpr std::uint64_t kBuffer = std::uint64_t{8} << 20;  // the generator's block size

// Scratch folder that lives as long as one test. Declare it before anything that uses its paths,
// since the destructor deletes the whole tree.
class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (;;) {
      path_ = fs::temp_directory_path() / ("bdgen_test_" + std::to_string(random()));
      // create_directory returns false when the folder already exists, so a name clash draws
      // another random number. Other failures throw and end the loop with an error rather than
      // spinning.
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the whole test program.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  // Returns a plain string because the generator's functions take their paths that way. Use path()
  // when further folders have to be appended.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A file that can't be opened reads as an empty string, so comparing the result with non-empty
// expected bytes also proves that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Changes one byte in place. Opening with both in and out keeps the rest of the file, where out
// alone would empty it.
void FlipByte(const fs::path& path, std::uint64_t offset) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekg(static_cast<std::streamoff>(offset));
  const int byte = file.get();
  // Reading moved the position on by one, so it has to go back to hit the same byte. A stream open
  // both ways also needs a seek between a read and a write.
  file.seekp(static_cast<std::streamoff>(offset));
  // XOR with a non-zero mask can't give back the same value, so the byte is sure to differ
  // whatever it held before.
  file.put(static_cast<char>(byte ^ 0x5A));
}

// Big-endian fields of a byte string, as the playlist reader sees them.
std::uint32_t Be(const std::string& bytes, std::size_t at, int width) {
  // Holds up to four bytes, most significant first: the bytes 22 80 (hex) with width 2 give
  // 0x2280.
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    // at() throws when a field lies past the end, so a truncated file fails the test instead of
    // reading stray memory. The cast to an unsigned byte stops values from 0x80 up from being
    // sign-extended over the bytes already gathered.
    value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// --- clip bytes -------------------------------------------------------------

TEST(ClipPattern, FillAgreesWithClipByteAtAnyAlignment) {
  // The pattern is built from 8-byte words, so these cases start and stop at different places
  // within a word: 3 + 5 ends exactly on a boundary, 3 + 6 goes one byte over, and 7 + 1 is the
  // last byte of a word. The final case crosses offset 2^40, which fails if an offset is cut to 32
  // bits.
  struct Case {
    std::uint64_t offset;
    std::size_t count;
  };
  const Case cases[] = {{0, 0},
                        {0, 1},
                        {0, 8},
                        {3, 5},
                        {3, 6},
                        {5, 21},
                        {8, 16},
                        {7, 1},
                        {1'000'000'007, 40},
                        {(1ull << 40) - 3, 11}};
  for (const Case& c : cases) {
    // One guard byte on either side of the target. With a count of 0 the vector is just the two
    // guards, and both must survive.
    std::vector<std::uint8_t> filled(c.count + 2, 0xEE);
    bdgen::FillClipBytes("00001", c.offset, filled.data() + 1, c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      // ClipByte works out a single byte on its own and serves as the reference for the bulk fill.
      // A fatal check stops at the first difference instead of printing one for every byte after
      // it.
      ASSERT_EQ(filled[i + 1], bdgen::ClipByte("00001", c.offset + i))
          << "offset " << c.offset << " + " << i;
    }
    EXPECT_EQ(filled.front(), 0xEE) << "wrote before the buffer at offset " << c.offset;
    EXPECT_EQ(filled.back(), 0xEE) << "wrote past the count at offset " << c.offset;
  }
}

TEST(ClipPattern, DependsOnClipAndOffset) {
  std::vector<std::uint8_t> a(4096), again(4096), other(4096), later(4096);
  bdgen::FillClipBytes("00001", 0, a.data(), a.size());
  bdgen::FillClipBytes("00001", 0, again.data(), again.size());
  bdgen::FillClipBytes("00002", 0, other.data(), other.size());
  // The offset is a multiple of 8, so both buffers start at the beginning of a word and a match
  // can't be hidden by a different alignment.
  bdgen::FillClipBytes("00001", 20'951'040, later.data(), later.size());
  EXPECT_EQ(a, again);
  int sameAsOther = 0, sameAsLater = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sameAsOther += a[i] == other[i];
    sameAsLater += a[i] == later[i];
  }
  // Unrelated bytes agree about once in 256.
  EXPECT_LT(sameAsOther, 64);
  // For 4096 bytes, chance alone gives about 4096 / 256 = 16 matches, so the limit of 64 leaves a
  // fourfold margin. The pattern is fixed, so the result is the same on every run.
  EXPECT_LT(sameAsLater, 64);
  // Neighbouring 8-byte words differ, so a chunk copied to the wrong place shows.
  for (std::size_t w = 8; w < a.size(); w += 8) {
    // Compares each word with the one before it, which is why the loop starts at 8.
    ASSERT_NE(std::memcmp(a.data() + w - 8, a.data() + w, 8), 0) << "word at " << w;
  }
}

TEST(ClipFile, WritesExactSizesThatCheckClean) {
  TempFolder dir;
  // Covers the empty file, sizes around one 8-byte word, and sizes around one block, where the
  // last write is short, exactly full, or followed by a 13-byte remainder.
  const std::uint64_t sizes[] = {0, 1, 7, 8, 9, 6144, kBuffer - 1, kBuffer, kBuffer + 13};
  for (std::uint64_t size : sizes) {
    const std::string path = dir / ("clip" + std::to_string(size));
    std::string error;
    ASSERT_TRUE(bdgen::WriteClipFile(path, "00042", size, &error)) << error;
    EXPECT_EQ(fs::file_size(path), size);
    // The arguments are path, file offset, clip, clip offset and length. The result is the file
    // offset of the first wrong byte, or -1 if the range matches.
    EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00042", 0, size), -1) << "size " << size;
  }
}

TEST(ClipFile, FirstMismatchFindsAChangedByte) {
  TempFolder dir;
  // Two full blocks and a 100-byte tail, so a comparison has to carry its position across two
  // seams and finish on a partial block.
  const std::uint64_t size = 2 * kBuffer + 100;
  const std::uint64_t offsets[] = {0, 7, 8, kBuffer - 1, kBuffer, kBuffer + 1, size - 1};
  for (std::uint64_t offset : offsets) {
    const std::string path = dir / "clip";
    // Writing the file anew in each round undoes the previous flip, so exactly one byte is wrong
    // when the search runs.
    ASSERT_TRUE(bdgen::WriteClipFile(path, "00001", size));
    FlipByte(path, offset);
    EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00001", 0, size), static_cast<std::int64_t>(offset));
    // Ranges that start after it, or end before it, are clean.
    EXPECT_EQ(bdgen::FirstMismatch(path, offset + 1, "00001", offset + 1, size - offset - 1), -1);
    // The end of a range is exclusive, so a length of offset stops just before the changed byte.
    // For offset 0 this is an empty range, as is the check above it for the last byte, and both
    // count as a match.
    EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00001", 0, offset), -1);
  }
}

TEST(ClipFile, FirstMismatchComparesAgainstShiftedClipOffsets) {
  // A chunk file: the clip's bytes from 20,951,040 on, stored from file offset 0.
  TempFolder dir;
  const std::uint64_t from = 20'951'040;
  const std::size_t length = 100'000;
  std::string chunk(length, '\0');
  bdgen::FillClipBytes("00007", from, reinterpret_cast<std::uint8_t*>(chunk.data()), length);
  const std::string path = dir / "chunk";
  WriteFile(path, chunk);

  EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00007", from, length), -1);
  // File offset and clip offset move forward together. They are separate arguments because byte 0
  // of this file is byte 20,951,040 of the clip.
  EXPECT_EQ(bdgen::FirstMismatch(path, 500, "00007", from + 500, length - 500), -1);
  // The same chunk checked against the wrong clip offset or the wrong clip.
  struct Wrong {
    std::string clip;
    std::uint64_t clipOffset;
  };
  for (const Wrong& wrong :
       {Wrong{"00007", from + 6144}, Wrong{"00007", 0}, Wrong{"00008", from}}) {
    // The wrong pattern may agree with the chunk for a few bytes by chance, so the expected
    // position can't be assumed to be 0. It is found byte by byte with ClipByte, independently of
    // the function under test.
    std::int64_t expected = 0;
    while (bdgen::ClipByte(wrong.clip, wrong.clipOffset + static_cast<std::uint64_t>(expected)) ==
           static_cast<std::uint8_t>(chunk[static_cast<std::size_t>(expected)])) {
      ++expected;
    }
    EXPECT_EQ(bdgen::FirstMismatch(path, 0, wrong.clip, wrong.clipOffset, length), expected)
        << wrong.clip << " at " << wrong.clipOffset;
  }
}

TEST(ClipFile, FirstMismatchReportsShortAndMissingFiles) {
  TempFolder dir;
  const std::string path = dir / "short";
  ASSERT_TRUE(bdgen::WriteClipFile(path, "00001", 1000));
  EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00001", 0, 1000), -1);
  // The end of the file counts as a mismatch at the first absent byte: 1000 bytes hold offsets 0
  // to 999, so asking for 1001 reports 1000.
  EXPECT_EQ(bdgen::FirstMismatch(path, 0, "00001", 0, 1001), 1000);
  // The requested length spans more than one block, yet the answer is still where the file ends,
  // not where a block or the range ends.
  EXPECT_EQ(bdgen::FirstMismatch(path, 900, "00001", 900, kBuffer * 2), 1000);
  EXPECT_EQ(bdgen::FirstMismatch(path, 1000, "00001", 1000, 1), 1000);
  // When the range begins beyond the end of the file, the result is the starting offset 5000, not
  // the file's length.
  EXPECT_EQ(bdgen::FirstMismatch(path, 5000, "00001", 5000, 1), 5000);
  // A file that can't be opened fails at the file offset asked for. The clip offset is 0 here so
  // that the two can't be mistaken for each other.
  EXPECT_EQ(bdgen::FirstMismatch(dir / "missing", 77, "00001", 0, 10), 77);
  // With nothing to compare there is no mismatch, even if the file is missing.
  EXPECT_EQ(bdgen::FirstMismatch(dir / "missing", 77, "00001", 0, 0), -1);
}

TEST(ClipFile, ReportsAFolderThatCannotTakeTheFile) {
  TempFolder dir;
  std::string error;
  // WriteClipFile doesn't create parent folders; whoever calls it has to make them first.
  EXPECT_FALSE(bdgen::WriteClipFile(dir / "no/such/folder/00001.m2ts", "00001", 10, &error));
  EXPECT_NE(error.find("Unable to create file"), std::string::npos) << error;
}

// --- playlists, read back by a reader that knows only the published layout ----

struct ReadItem {
  std::string clip;
  // Holds the alternatives only. The main clip is in the field above, so an item without angles
  // leaves this empty, as PlayItem does.
  std::vector<std::string> angles;
  // Out time minus in time, in 45 kHz ticks.
  std::uint32_t duration = 0;
};

// What a playlist file says, in a shape that can be compared directly with the bdgen::Playlist it
// was made from.
struct ReadPlaylist {
  std::vector<ReadItem> items;
  std::vector<std::vector<std::string>> subPaths;
  std::uint32_t markCount = 0;
};

// PlayList start S at 8, PlayItem count at S + 6, SubPath count at S + 8, PlayItems
// from S + 10 (2-byte length, 5-char clip name, ...), then the SubPaths (4-byte
// length, type, SubPlayItem count at + 9, SubPlayItems from + 10). Every length
// must end exactly where the next structure begins.
ReadPlaylist ReadBack(const std::string& mpls) {
  // This function returns a value, so it can use only the non-fatal EXPECT checks; googletest's
  // ASSERT macros need a void function. Reading goes on after a failed check, and Be throws if
  // that leads outside the file.
  ReadPlaylist out;
  EXPECT_EQ(mpls.substr(0, 8), "MPLS0200");
  // Section positions come from the header, while p below is advanced from the lengths. Comparing
  // the two at the end ties the header to the structures.
  const std::size_t s = Be(mpls, 8, 4);
  const std::size_t marks = Be(mpls, 12, 4);
  const std::size_t n = Be(mpls, s + 6, 2);
  const std::size_t subPaths = Be(mpls, s + 8, 2);
  std::size_t p = s + 10;
  for (std::size_t i = 0; i < n; ++i) {
    ReadItem item;
    item.clip = mpls.substr(p + 2, 5);
    EXPECT_EQ(mpls.substr(p + 7, 4), "M2TS");
    // Only the difference is kept, so the tests don't depend on where the in time starts.
    item.duration = Be(mpls, p + 18, 4) - Be(mpls, p + 14, 4);
    if (Be(mpls, p + 11, 2) & 0x10) {  // is_multi_angle
      // The stored count includes the main clip, so the loop starts at 1. Entries are 10 bytes
      // apart: angle 1 is at p + 36 and angle 2 at p + 46.
      const std::size_t angles = Be(mpls, p + 34, 1);
      for (std::size_t a = 1; a < angles; ++a)
        item.angles.push_back(mpls.substr(p + 36 + (a - 1) * 10, 5));
    }
    out.items.push_back(item);
    // A length field doesn't count itself, hence the extra 2 here and the extra 4 for the
    // structures with four-byte lengths.
    p += 2 + Be(mpls, p, 2);
  }
  for (std::size_t i = 0; i < subPaths; ++i) {
    EXPECT_EQ(Be(mpls, p + 5, 1), 3u) << "SubPath type";
    const std::size_t count = Be(mpls, p + 9, 1);
    std::vector<std::string> clips;
    // The step reads the length at the old q before moving it, so q lands on the next SubPlayItem.
    for (std::size_t q = p + 10, k = 0; k < count; ++k, q += 2 + Be(mpls, q, 2))
      clips.push_back(mpls.substr(q + 2, 5));
    out.subPaths.push_back(clips);
    p += 4 + Be(mpls, p, 4);
  }
  // By now p has passed every PlayItem and SubPath, so a single wrong length or count shows up
  // here.
  EXPECT_EQ(p, s + 4 + Be(mpls, s, 4)) << "PlayList length";
  EXPECT_EQ(marks, p) << "PlayListMark start";
  out.markCount = Be(mpls, marks + 4, 2);
  EXPECT_EQ(mpls.size(), marks + 4 + Be(mpls, marks, 4)) << "file ends after the PlayListMark";
  return out;
}

TEST(Mpls, ReadsBackPlayItemsAnglesAndSubPaths) {
  // 300 items need both bytes of the count (300 is 0x012C), so a writer that kept only the low
  // byte would give 44.
  bdgen::Playlist many{"00020", {}, {{"00012"}}};
  for (int i = 0; i < 300; ++i) many.items.push_back({"00009", {}});
  // Among the cases, one plays the same clip twice, which must stay two items, and one has names
  // that differ only in letter case, which must stay distinct.
  const bdgen::Playlist cases[] = {
      {"00000", {}, {}},
      {"00001", {{"00001", {}}}, {}},
      {"00002", {{"00004", {}}, {"00000", {}}, {"00004", {}}}, {}},
      {"00003", {{"00002", {"00003"}}, {"00004", {}}, {"00081", {"00083", "00084", "00085"}}}, {}},
      {"00004", {{"00001", {}}}, {{"00005"}, {"00006", "00007"}}},
      {"00005", {{"0000a", {}}, {"0000A", {}}}, {}},
      many,
  };
  for (const bdgen::Playlist& playlist : cases) {
    SCOPED_TRACE("playlist " + playlist.number);
    const ReadPlaylist read = ReadBack(bdgen::MplsBytes(playlist));
    ASSERT_EQ(read.items.size(), playlist.items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i) {
      EXPECT_EQ(read.items[i].clip, playlist.items[i].clip) << "item " << i;
      EXPECT_EQ(read.items[i].angles, playlist.items[i].angles) << "item " << i;
    }
    EXPECT_EQ(read.subPaths, playlist.subPaths);
    // A playlist that doesn't set its chapters gets one mark, but without any item there is
    // nothing for a mark to point at, so the count is 0.
    EXPECT_EQ(read.markCount, playlist.items.empty() ? 0u : 1u);
  }
}

TEST(Mpls, GivesEachPlayItemItsClipDuration) {
  // Clip 00003 is left out on purpose. The sizes imply 6,000,000 bytes a second: 92,160,000 /
  // 6,000,000 = 15.36 s, times 45,000 gives 691,200 ticks.
  const std::vector<bdgen::Clip> clips = {{"00001", 92'160'000}, {"00002", 6'000'000}};
  const bdgen::Playlist playlist{"00000", {{"00001", {}}, {"00002", {}}, {"00003", {}}}, {}};
  const ReadPlaylist read = ReadBack(bdgen::MplsBytes(playlist, clips));
  ASSERT_EQ(read.items.size(), 3u);
  EXPECT_EQ(read.items[0].duration, 691'200u);  // 15.36 s at 45 kHz
  EXPECT_EQ(read.items[1].duration, 45'000u);
  EXPECT_EQ(read.items[2].duration, 45'000u);  // not on the disc: one second
}

TEST(Mpls, PadsOrCutsNamesToFiveCharacters) {
  // The names sit in fixed five-byte fields, so a short one is filled with zeros on the left and a
  // long one loses its tail. MplsBytes doesn't reject them; Write does that check before it
  // creates files.
  const ReadPlaylist read = ReadBack(bdgen::MplsBytes({"00000", {{"7", {}}, {"1234567", {}}}, {}}));
  ASSERT_EQ(read.items.size(), 2u);
  EXPECT_EQ(read.items[0].clip, "00007");
  EXPECT_EQ(read.items[1].clip, "12345");
}

TEST(ClipDuration, FollowsSizeWithAOneSecondFloor) {
  EXPECT_EQ(bdgen::ClipDuration(0), 45'000u);
  // Half a second's worth of data, which would be 22,500 ticks without the floor.
  EXPECT_EQ(bdgen::ClipDuration(3'000'000), 45'000u);
  EXPECT_EQ(bdgen::ClipDuration(12'000'000), 90'000u);
  EXPECT_EQ(bdgen::ClipDuration(1'000'000'000), 7'500'000u);
  // At this size the plain calculation gives about 8.4 * 10^12 ticks, far beyond a four-byte
  // field, so the result stops at the largest positive signed 32-bit value.
  EXPECT_EQ(bdgen::ClipDuration(std::uint64_t{1} << 50), 0x7FFFFFFFu);
}

// --- clip information, index and movie objects ------------------------------

TEST(Clpi, CarriesPacketCountAndPresentationTimes) {
  // At 192 bytes a packet, 6144 bytes are exactly 32 packets and 1,000,000,000 round down to
  // 5,208,333. 2^42 bytes would be about 22.9 * 10^9 packets, more than the field can hold, so
  // that case expects the count to stop at its maximum.
  const std::uint64_t sizes[] = {0, 6144, 1'000'000'000, std::uint64_t{1} << 42};
  for (std::uint64_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string clpi = bdgen::ClpiBytes({"00001", size});
    EXPECT_EQ(clpi.substr(0, 8), "HDMV0200");
    // The header holds the start of each later section, while the first section is fixed at offset
    // 40.
    const std::size_t sequence = Be(clpi, 8, 4), program = Be(clpi, 12, 4), cpi = Be(clpi, 16, 4),
                      mark = Be(clpi, 20, 4);
    // Each section begins where the one before it ends.
    EXPECT_EQ(sequence, 40 + 4 + Be(clpi, 40, 4));
    EXPECT_EQ(program, sequence + 4 + Be(clpi, sequence, 4));
    EXPECT_EQ(cpi, program + 4 + Be(clpi, program, 4));
    EXPECT_EQ(mark, cpi + 4 + Be(clpi, cpi, 4));
    // The last section consists of its four-byte length field and nothing more.
    EXPECT_EQ(clpi.size(), mark + 4);
    EXPECT_EQ(Be(clpi, 56, 4),
              std::min<std::uint64_t>(size / 192, 0xFFFFFFFF));  // number_of_source_packets
    const std::uint32_t start = Be(clpi, sequence + 18, 4), end = Be(clpi, sequence + 22, 4);
    // The clip file must give the same duration as the playlist's items, since both come from
    // ClipDuration.
    EXPECT_EQ(end - start, bdgen::ClipDuration(size));
  }
}

TEST(IndexAndMovieObjects, TitleNPlaysTheNthPlaylist) {
  bdgen::Disc disc;
  // The playlist numbers differ from their positions and are out of order, so a writer that used
  // the position, or sorted the list, would fail.
  disc.playlists = {{"00800", {}, {}}, {"00001", {}, {}}, {"00003", {}, {}}};
  const std::string index = bdgen::IndexBytes(disc);
  EXPECT_EQ(index.substr(0, 8), "INDX0200");
  const std::size_t indexes = Be(index, 8, 4);
  EXPECT_EQ(index.size(), indexes + 4 + Be(index, indexes, 4));
  ASSERT_EQ(Be(index, indexes + 28, 2), 3u);  // number_of_Titles
  const std::string objects = bdgen::MovieObjectBytes(disc);
  EXPECT_EQ(objects.substr(0, 8), "MOBJ0200");
  EXPECT_EQ(objects.size(), 44 + Be(objects, 40, 4));
  ASSERT_EQ(Be(objects, 48, 2), 3u);
  for (std::size_t title = 0; title < 3; ++title) {
    const std::size_t entry = indexes + 30 + title * 12;
    EXPECT_EQ(Be(index, entry, 1), 0x40u) << "HDMV title";
    // A title doesn't name its playlist directly: it holds the index of a movie object, and that
    // object's command holds the playlist number. The test follows both steps.
    const std::size_t object = Be(index, entry + 6, 2);
    // Fatal, because the index is turned into a byte position next.
    ASSERT_LT(object, 3u);
    // Objects are 16 bytes each from offset 50, so object 2 starts at 50 + 32 = 82.
    const std::size_t at = 50 + object * 16;  // each object: flags, one command
    EXPECT_EQ(Be(objects, at + 2, 2), 1u);
    EXPECT_EQ(Be(objects, at + 4, 2), 0x2280u) << "PlayPL";
    // The number is stored as a binary value, not as text. stoul reads base 10 by default, so the
    // leading zeros of 00001 don't make it octal and 00800 gives 800.
    EXPECT_EQ(Be(objects, at + 8, 4), std::stoul(disc.playlists[title].number));
  }
}

// --- whole discs --------------------------------------------------------------

bdgen::Disc SmallDisc() {
  // The clips are smaller than a block, just over one, and empty. The playlists bring in an angle,
  // a SubPath and a list without items, so one disc takes the writer through these branches.
  bdgen::Disc disc;
  disc.clips = {{"00001", 10'000}, {"00002", kBuffer + 5}, {"00003", 0}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {"00003"}}}, {}},
                    {"00001", {{"00002", {}}}, {{"00001"}}},
                    {"00002", {}, {}}};
  return disc;
}

TEST(WriteDisc, WritesNavigationFilesAndStreams) {
  TempFolder dir;
  const bdgen::Disc disc = SmallDisc();
  std::string error;
  std::vector<bdgen::WrittenFile> written;
  ASSERT_TRUE(bdgen::Write(dir / "disc", disc, &error, &written)) << error;
  const fs::path bdmv = dir.path() / "disc" / "BDMV";
  // BACKUP must hold the same navigation bytes as BDMV, so both folders go through the same
  // checks.
  for (const fs::path& folder : {bdmv, bdmv / "BACKUP"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(ReadFile(folder / "index.bdmv"), bdgen::IndexBytes(disc));
    EXPECT_EQ(ReadFile(folder / "MovieObject.bdmv"), bdgen::MovieObjectBytes(disc));
    for (const bdgen::Playlist& playlist : disc.playlists) {
      // The disc's clips must be passed here as well. Without them the items would fall back to
      // one second and the bytes would differ for the longer clip 00002.
      EXPECT_EQ(ReadFile(folder / "PLAYLIST" / (playlist.number + ".mpls")),
                bdgen::MplsBytes(playlist, disc.clips));
    }
    for (const bdgen::Clip& clip : disc.clips) {
      EXPECT_EQ(ReadFile(folder / "CLIPINF" / (clip.number + ".clpi")), bdgen::ClpiBytes(clip));
    }
  }
  for (const bdgen::Clip& clip : disc.clips) {
    const std::string path = (bdmv / "STREAM" / (clip.number + ".m2ts")).string();
    EXPECT_EQ(fs::file_size(path), clip.size);
    EXPECT_EQ(bdgen::FirstMismatch(path, 0, clip.number, 0, clip.size), -1) << clip.number;
  }
  EXPECT_FALSE(fs::exists(bdmv / "BACKUP" / "STREAM"));
  // 2 + 3 + 3 navigation files twice, and 3 streams.
  EXPECT_EQ(written.size(), 19u);
  // The reported sizes are compared with the disk, so a caller may rely on the list without
  // looking at the files.
  for (const bdgen::WrittenFile& file : written)
    EXPECT_EQ(fs::file_size(file.path), file.size) << file.path;
}

TEST(WriteDisc, OptionalFoldersFollowTheFlags) {
  struct Case {
    const char* name;
    // The order matters, since the cases below fill these flags by position.
    bool backup, certificate, auxdata, bdjo, jar, meta;
  };
  // The last case turns on two folders and leaves the backup off, which shows that the flags don't
  // depend on one another.
  const Case cases[] = {{"plain", true, false, false, false, false, false},
                        {"nobackup", false, false, false, false, false, false},
                        {"full", true, true, true, true, true, true},
                        {"some", false, true, false, false, true, false}};
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bdgen::Disc disc;
    // There are no playlists, which is what lets the PLAYLIST check below prove that the folder is
    // made even when it stays empty.
    disc.clips = {{"00001", 100}};
    disc.backup = c.backup;
    disc.certificate = c.certificate;
    disc.auxdata = c.auxdata;
    disc.bdjo = c.bdjo;
    disc.jar = c.jar;
    disc.meta = c.meta;
    const fs::path root = dir.path() / c.name;
    ASSERT_TRUE(bdgen::Write(root.string(), disc));
    const fs::path bdmv = root / "BDMV";
    EXPECT_TRUE(fs::is_directory(bdmv / "PLAYLIST"));  // empty, but there
    EXPECT_EQ(fs::exists(bdmv / "BACKUP" / "CLIPINF" / "00001.clpi"), c.backup);
    EXPECT_EQ(fs::exists(root / "CERTIFICATE" / "id.bdmv"), c.certificate);
    // This copy belongs to the certificate folder and follows that flag alone. In the case named
    // "some" it exists although backup is off.
    EXPECT_EQ(fs::exists(root / "CERTIFICATE" / "BACKUP" / "id.bdmv"), c.certificate);
    EXPECT_EQ(fs::exists(bdmv / "AUXDATA" / "sound.bdmv"), c.auxdata);
    EXPECT_EQ(fs::exists(bdmv / "BDJO" / "00000.bdjo"), c.bdjo);
    EXPECT_EQ(fs::exists(bdmv / "JAR" / "00000.jar"), c.jar);
    EXPECT_EQ(fs::exists(bdmv / "META" / "DL" / "bdmt_eng.xml"), c.meta);
  }
}

TEST(WriteDisc, RewritesAnExistingDisc) {
  TempFolder dir;
  bdgen::Disc disc;
  disc.clips = {{"00001", 5000}};
  ASSERT_TRUE(bdgen::Write(dir / "disc", disc));
  disc.clips[0].size = 300;
  ASSERT_TRUE(bdgen::Write(dir / "disc", disc));
  // The second stream is shorter than the first, so this fails if the old file is overwritten
  // without being cut to 300 bytes.
  EXPECT_EQ(fs::file_size(dir.path() / "disc" / "BDMV" / "STREAM" / "00001.m2ts"), 300u);
}

TEST(WriteDisc, RejectsNamesThatMakeBrokenFiles) {
  struct Case {
    const char* what;
    bdgen::Disc disc;
    // Compared as a substring, so it needs to hold just the part that identifies the error.
    const char* message;
  };
  auto withClips = [](std::vector<bdgen::Clip> clips) {
    bdgen::Disc d;
    d.clips = std::move(clips);
    return d;
  };
  auto withPlaylists = [](std::vector<bdgen::Playlist> playlists) {
    bdgen::Disc d;
    d.playlists = std::move(playlists);
    return d;
  };
  // The limit of 9 angles includes the main clip: nine alternatives plus the clip itself make ten.
  // Clip names are checked wherever they occur, in the clip list, items, angles and SubPaths.
  const Case cases[] = {
      {"short clip", withClips({{"0001", 1}}), "Invalid clip number \"0001\""},
      {"clip with slash", withClips({{"00/01", 1}}), "Invalid clip number"},
      {"clip twice", withClips({{"00001", 1}, {"00001", 2}}), "Clip 00001 is given twice"},
      {"playlist letter", withPlaylists({{"0000a", {}, {}}}), "Invalid playlist number \"0000a\""},
      {"playlist twice", withPlaylists({{"00001", {}, {}}, {"00001", {}, {}}}), "given twice"},
      {"item clip", withPlaylists({{"00001", {{"abc", {}}}, {}}}), "Invalid clip number \"abc\""},
      {"angle clip", withPlaylists({{"00001", {{"00001", {"x"}}}, {}}}),
       "Invalid clip number \"x\""},
      {"subpath clip", withPlaylists({{"00001", {}, {{"000001"}}}}),
       "Invalid clip number \"000001\""},
      {"ten angles",
       withPlaylists({{"00001", {{"00001", std::vector<std::string>(9, "00002")}}, {}}}),
       "more than 9 angles"},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    std::string error;
    // All cases share one root, so the check after the loop covers them together: had any of them
    // created the folder before failing, it would still be there.
    EXPECT_FALSE(bdgen::Write(dir / "disc", c.disc, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "disc")) << "nothing is written for a rejected disc";
}

TEST(WriteDisc, ReportsARootThatIsAFile) {
  TempFolder dir;
  WriteFile(dir / "file", "x");
  std::string error;
  // The disc itself is valid, so the failure can only come from the root, where a folder can't be
  // made because a file has that name.
  EXPECT_FALSE(bdgen::Write(dir / "file", SmallDisc(), &error));
  EXPECT_NE(error.find("Unable to create folder"), std::string::npos) << error;
}

TEST(SampleDisc, ShowsEveryCaseTheReadmeRunNeeds) {
  const bdgen::Disc disc = bdgen::SampleDisc();
  std::uint64_t total = 0, largest = 0;
  std::set<std::string> clips;
  for (const bdgen::Clip& clip : disc.clips) {
    total += clip.size;
    largest = std::max(largest, clip.size);
    clips.insert(clip.number);
  }
  EXPECT_GT(largest, 83'804'160u);
  EXPECT_GT(total, 100'000'000u);
  EXPECT_LT(total, 130'000'000u);
  bool angles = false, repeat = false, subPath = false;
  for (const bdgen::Playlist& playlist : disc.playlists) {
    EXPECT_FALSE(playlist.items.empty()) << playlist.number;
    // Started afresh for each playlist, so a clip counts as repeated only if the same playlist
    // plays it twice.
    std::set<std::string> seen;
    for (const bdgen::PlayItem& item : playlist.items) {
      EXPECT_TRUE(clips.count(item.clip)) << item.clip;
      for (const std::string& angle : item.angles) EXPECT_TRUE(clips.count(angle)) << angle;
      angles |= !item.angles.empty();
      // insert gives false in second when the clip was already in the set. The |= keeps a hit from
      // an earlier item or playlist.
      repeat |= !seen.insert(item.clip).second;
    }
    for (const auto& sub : playlist.subPaths) {
      for (const std::string& clip : sub) EXPECT_TRUE(clips.count(clip)) << clip;
      subPath = true;
    }
  }
  // Each feature has to occur somewhere in the sample, not in every playlist.
  EXPECT_TRUE(angles && repeat && subPath);
}

// --- the program's arguments ---------------------------------------------------

TEST(Arguments, BuildTheDiscTheyDescribe) {
  // One Command serves all three parses in this test, so the later ones also show that old
  // contents are replaced rather than added to.
  bdgen::Command command;
  std::string error;
  ASSERT_TRUE(
      bdgen::ParseArguments({"out", "--clip", "00001:1000", "--clip", "00002:0", "--playlist",
                             "00000:00001,00002/00003/00004,00001", "--playlist",
                             "00009:", "--subpath", "00009:00005,00006", "--full", "--no-backup"},
                            &command, &error))
      << error;
  EXPECT_EQ(command.root, "out");
  const bdgen::Disc& disc = command.disc;
  ASSERT_EQ(disc.clips.size(), 2u);
  EXPECT_EQ(disc.clips[0].number, "00001");
  EXPECT_EQ(disc.clips[0].size, 1000u);
  EXPECT_EQ(disc.clips[1].size, 0u);
  ASSERT_EQ(disc.playlists.size(), 2u);
  ASSERT_EQ(disc.playlists[0].items.size(), 3u);
  EXPECT_EQ(disc.playlists[0].items[1].clip, "00002");
  // The extra parentheses are needed because the preprocessor would otherwise split the braced
  // list at its comma into separate macro arguments.
  EXPECT_EQ(disc.playlists[0].items[1].angles, (std::vector<std::string>{"00003", "00004"}));
  // "00009:" with nothing after the colon is a valid playlist without items, not an error.
  EXPECT_TRUE(disc.playlists[1].items.empty());
  EXPECT_EQ(disc.playlists[1].subPaths,
            (std::vector<std::vector<std::string>>{{"00005", "00006"}}));
  // --full and --no-backup are combined: the first turns on the five optional folders checked
  // below, and the second still switches the backup off.
  EXPECT_FALSE(disc.backup);
  EXPECT_TRUE(disc.certificate && disc.auxdata && disc.bdjo && disc.jar && disc.meta);

  ASSERT_TRUE(bdgen::ParseArguments({"--sample", "x"}, &command, &error));
  EXPECT_EQ(command.root, "x");
  // Two clips were parsed into this Command before, so an equal count means that they are gone.
  EXPECT_EQ(command.disc.clips.size(), bdgen::SampleDisc().clips.size());

  ASSERT_TRUE(bdgen::ParseArguments({"--navigation-sample", "y"}, &command, &error));
  EXPECT_EQ(command.root, "y");
  EXPECT_TRUE(command.disc.stereoscopic);
  EXPECT_EQ(command.disc.navigation.size(), bdgen::NavigationSample().navigation.size());
}

// What the disc model's tests need: play times, repeated items, stream
// languages, chapters and titles.
TEST(Arguments, DecoysLanguagesChaptersAndTitles) {
  bdgen::Command command;
  std::string error;
  ASSERT_TRUE(bdgen::ParseArguments({"out", "--clip", "00001:1000:6615", "--clip", "00004:10", "--playlist",
                                     "00001:00001", "--playlist", "00002:00001,00004*3000", "--streams",
                                     "00001:jpn,eng/eng,zho", "--streams", "00002:/fra", "--chapters", "00001:18",
                                     "--title", "jpn:Film & Co", "--title", "eng:Film"},
                                    &command, &error))
      << error;
  const bdgen::Disc& disc = command.disc;
  EXPECT_EQ(disc.clips[0].seconds, 6615u);
  // A play time given in seconds replaces the one worked out from the size: 6615 * 45,000 =
  // 297,675,000 ticks, where 1000 bytes would give the floor of 45,000.
  EXPECT_EQ(bdgen::ClipDuration(disc.clips[0]), 6615u * 45000);
  // Zero seconds means that no play time was given, and the duration falls back to the size.
  EXPECT_EQ(disc.clips[1].seconds, 0u);
  EXPECT_EQ(bdgen::ClipDuration(disc.clips[1]), bdgen::ClipDuration(10));
  // One item for 00001 and 3000 for 00004*3000, with the last at index 3000.
  ASSERT_EQ(disc.playlists[1].items.size(), 3001u);
  EXPECT_EQ(disc.playlists[1].items[3000].clip, "00004");
  // Languages before the slash are audio and those after it are subtitles. "/fra" for the second
  // playlist therefore leaves audio empty.
  EXPECT_EQ(disc.playlists[0].audioLanguages, (std::vector<std::string>{"jpn", "eng"}));
  EXPECT_EQ(disc.playlists[0].subtitleLanguages, (std::vector<std::string>{"eng", "zho"}));
  EXPECT_TRUE(disc.playlists[1].audioLanguages.empty());
  EXPECT_EQ(disc.playlists[1].subtitleLanguages, (std::vector<std::string>{"fra"}));
  EXPECT_EQ(disc.playlists[0].chapters, 18u);
  // No --chapters was given for this playlist, so it keeps the default of one.
  EXPECT_EQ(disc.playlists[1].chapters, 1u);
  ASSERT_EQ(disc.titles.size(), 2u);
  EXPECT_EQ(disc.titles[0].language, "jpn");
  EXPECT_EQ(disc.titles[0].name, "Film & Co");

  // The playlist as written: 18 marks, and the duration from the play time.
  const ReadPlaylist read = ReadBack(bdgen::MplsBytes(disc.playlists[0], disc.clips));
  EXPECT_EQ(read.markCount, 18u);
  EXPECT_EQ(read.items[0].duration, 6615u * 45000);
  // The name goes into XML, where a bare & would make the file malformed.
  EXPECT_NE(bdgen::DiscTitleBytes("jpn", "Film & Co").find("<di:name>Film &amp; Co</di:name>"), std::string::npos);

  // A title's language becomes a file name: three small letters only.
  for (const char* language : {"../x", "EN", "en/", ""}) {
    bdgen::Disc bad;
    bad.titles = {{language, "x"}};
    EXPECT_FALSE(bdgen::Write("/nonexistent-sarvo-root", bad, &error)) << language;
    // The message has to be checked too, since a root that can't be created would also make Write
    // return false.
    EXPECT_NE(error.find("Invalid title language"), std::string::npos) << error;
  }
}

TEST(Arguments, RejectWhatTheyCannotUse) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Besides missing parts, the cases cover numbers that don't fit: 99999999999999999999 is above
  // the 64-bit maximum of about 1.8 * 10^19, and 99999 seconds would be 4,499,955,000 ticks, more
  // than 32 bits hold. Options that refer to a playlist fail if no --playlist gives its number.
  const Case cases[] = {
      {{}, "No folder given"},
      {{"--clip", "00001:5"}, "No folder given"},
      {{"out", "--clip"}, "--clip needs a value"},
      {{"out", "--clip", "00001"}, "NUMBER:SIZE"},
      {{"out", "--clip", "00001:12x"}, "NUMBER:SIZE"},
      {{"out", "--clip", "00001:"}, "NUMBER:SIZE"},
      {{"out", "--clip", "00001:99999999999999999999"}, "NUMBER:SIZE"},
      {{"out", "--playlist", "00001"}, "NUMBER:ITEM"},
      {{"out", "--clip", "00001:5:x"}, "NUMBER:SIZE:SECONDS"},
      {{"out", "--clip", "00001:5:99999"}, "NUMBER:SIZE:SECONDS"},
      {{"out", "--playlist", "00001:00001*0"}, "repeat count"},
      {{"out", "--playlist", "00001:00001*70000"}, "repeat count"},
      {{"out", "--streams", "00001:eng"}, "no --playlist gives"},
      {{"out", "--playlist", "00001:", "--chapters", "00001:x"}, "PLAYLIST:COUNT"},
      {{"out", "--title", "eng"}, "LANGUAGE:NAME"},
      {{"out", "--subpath", "00001:00002"}, "no --playlist gives"},
      {{"out", "--subpath", "00001:"}, "PLAYLIST:CLIP"},
      {{"out", "--bogus"}, "Unknown option --bogus"},
      {{"out", "other"}, "More than one folder"},
      {{"--sample"}, "exactly one folder"},
      {{"--sample", "a", "b"}, "exactly one folder"},
      {{"--navigation-sample"}, "exactly one folder"},
  };
  for (const Case& c : cases) {
    // A fresh Command for each case, so nothing parsed before an error can reach the next one.
    bdgen::Command command;
    std::string error;
    EXPECT_FALSE(bdgen::ParseArguments(c.args, &command, &error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
