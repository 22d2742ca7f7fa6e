// The disc's navigation: index.bdmv, the movie objects and the playlists
// their commands play, and the stereoscopic and UHD parts of a playlist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bdgen.h"
#include "disc/IndexTable.h"
#include "disc/MovieObjects.h"
#include "disc/Playlist.h"

namespace sv {
namespace {

using Names = std::vector<std::string>;
using Numbers = std::vector<std::uint32_t>;

// ---- index.bdmv -------------------------------------------------------------

TEST(IndexTableTest, TitlesKindsAndTheStereoscopicFlag) {
  bdgen::Disc disc;
  disc.playlists = {{"00001", {}, {}}, {"00002", {}, {}}};
  // The second title has no playlist and is BD-J. The third reaches its playlist through a jump,
  // which costs one more movie object than a direct play.
  disc.navigation = {{"00001"}, {"", true}, {"00002", false, true}};
  disc.stereoscopic = true;
  const IndexTable index = ReadIndexTable(bdgen::IndexBytes(disc));
  EXPECT_EQ(index.version, "0200");
  EXPECT_TRUE(index.stereoscopic);
  ASSERT_EQ(index.titles.size(), 3u);
  EXPECT_EQ(index.titles[0].kind, TitleObject::Kind::Hdmv);
  EXPECT_EQ(index.titles[0].movieObject, 0u);
  EXPECT_EQ(index.titles[1].kind, TitleObject::Kind::BdJ);
  EXPECT_EQ(index.titles[1].bdjObject, "00000");
  // Object numbers follow title positions, and the BD-J title uses up a number too: titles take 0
  // to 2, the jump's extra object takes 3, and first play therefore comes at 4.
  EXPECT_EQ(index.titles[2].movieObject, 2u);
  EXPECT_EQ(index.firstPlay.kind, TitleObject::Kind::Hdmv);
  EXPECT_EQ(index.firstPlay.movieObject, 4u);  // after the titles' and the jump's objects

  // Nothing but the flag changes on the same disc, so the reader has to take it from the index
  // itself and not infer it from the titles.
  disc.stereoscopic = false;
  EXPECT_FALSE(ReadIndexTable(bdgen::IndexBytes(disc)).stereoscopic);
}

TEST(IndexTableTest, CutOrForeignBytesFailCleanly) {
  bdgen::Disc disc;
  disc.playlists = {{"00001", {}, {}}};
  const std::string good = bdgen::IndexBytes(disc);
  ASSERT_NO_THROW(ReadIndexTable(good));
  // Each shorter prefix has to throw, down to the empty string and up to one missing byte. A
  // reader that returned what it had so far would pass off a truncated index as a complete one.
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_THROW(ReadIndexTable(good.substr(0, size)), ReadOverrun) << size;
  std::string foreign = good;
  // The tag of the sibling file, with all the other bytes intact, so the type check alone can
  // reject it.
  foreign.replace(0, 4, "MOBJ");
  EXPECT_THROW(ReadIndexTable(foreign), ReadOverrun);
  std::string manyTitles = good;
  // Twelve bytes follow the count, the size of one title entry. The offset therefore depends on
  // this disc yielding a single title; a second one would move it into an entry.
  manyTitles[good.size() - 13] = '\xff';  // number_of_Titles' low byte: 255 titles, far beyond the file
  EXPECT_THROW(ReadIndexTable(manyTitles), ReadOverrun);
}

// ---- Movie objects ------------------------------------------------------------

// A MovieObject.bdmv of the given objects, each a list of commands.
std::string Objects(const std::vector<std::vector<NavigationCommand>>& objects) {
  std::string bytes = "MOBJ0200";
  // Tag, version and this padding make 40 bytes. The section's length then fills bytes 40 to 43,
  // its four zero bytes 44 to 47, and the object count starts at 48.
  bytes.append(32, '\0');
  std::string section(4, '\0');
  // Writes big-endian, the highest byte first: put(to, 0x0102, 2) appends 01 and then 02. Count
  // must be at most 4, as a shift by 32 or more is undefined for a 32-bit value.
  const auto put = [](std::string& to, std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) to.push_back(static_cast<char>(value >> (8 * (count - 1 - i))));
  };
  put(section, static_cast<std::uint32_t>(objects.size()), 2);
  for (const auto& commands : objects) {
    // Each object opens with two zero bytes and its command count, followed by 12 bytes a command.
    put(section, 0, 2);
    put(section, static_cast<std::uint32_t>(commands.size()), 2);
    for (const NavigationCommand& command : commands) {
      put(section, command.operation, 4);
      put(section, command.destination, 4);
      put(section, command.source, 4);
    }
  }
  // The length leaves out its own four bytes, and it can be written only now that the section is
  // complete.
  put(bytes, static_cast<std::uint32_t>(section.size()), 4);
  return bytes + section;
}

// Operation codes: one operand, the branch group, a sub-group and a branch
// option, with the destination immediate or a register.
NavigationCommand Branch(unsigned subGroup, unsigned option, std::uint32_t destination, bool immediate = true) {
  // Bits 27 and 28 stay zero, which selects the branch group. PlayPL(1) becomes 0x22800000 with
  // destination 1; with a register as destination, bit 23 drops out and it is 0x22000000.
  return {(1u << 29) | (subGroup << 24) | (immediate ? 0x00800000u : 0u) | (option << 16), destination, 0};
}
NavigationCommand PlayPL(std::uint32_t playlist, bool immediate = true) { return Branch(2, 0, playlist, immediate); }
NavigationCommand PlayPLatPI(std::uint32_t playlist) { return Branch(2, 1, playlist); }
NavigationCommand PlayPLatMK(std::uint32_t playlist) { return Branch(2, 2, playlist); }
NavigationCommand LinkPI(std::uint32_t item) { return Branch(2, 4, item); }
NavigationCommand JumpObject(std::uint32_t object, bool immediate = true) { return Branch(1, 0, object, immediate); }
NavigationCommand JumpTitle(std::uint32_t title) { return Branch(1, 1, title); }
NavigationCommand CallObject(std::uint32_t object) { return Branch(1, 2, object); }
// A set command (group 2, Move) whose operands look like a playlist number.
NavigationCommand Move(std::uint32_t value) { return {(2u << 29) | (2u << 27) | (1u << 16), 1, value}; }

// Objects are walked depth first in command order, and a command after a jump still counts. From
// object 1: the call to 2 gives 4, then its own 3, then object 3, whose jump back to 1 is skipped
// as already visited, before its 5 is added.
TEST(MovieObjectsTest, PlaylistsPlayedDirectlyAndThroughJumpsAndCalls) {
  const std::vector<MovieObject> objects = ReadMovieObjects(Objects({
      /* 0 */ {Move(7), PlayPL(1), PlayPLatPI(2), PlayPL(1)},
      /* 1 */ {CallObject(2), PlayPLatMK(3), JumpObject(3)},
      /* 2 */ {PlayPL(4), LinkPI(9)},
      /* 3 */ {JumpObject(1), PlayPL(5)},  // back to 1: a loop
      /* 4 */ {PlayPL(0, false), JumpTitle(1), PlayPL(6)},
      /* 5 */ {JumpObject(2, false), JumpObject(99)},
  }));
  ASSERT_EQ(objects.size(), 6u);
  struct Case {
    std::uint32_t start;
    Numbers playlists;
    bool fromRegister;
  };
  const std::vector<Case> cases{
      {0, {1, 2}, false},        // each once, Move is no play
      {1, {4, 3, 5}, false},     // the call first, then its own, then the jump; the loop ends
      {3, {4, 3, 5}, false},     // the same loop entered from the other end
      {4, {6}, true},            // a register is not guessed; titles are not followed
      {5, {}, false},            // a register jump and an object that does not exist
      {6, {}, false},            // no such object
  };
  for (const Case& c : cases) {
    // The start is also passed unchecked by the caller: 6 is one past the last object and must
    // give an empty result rather than read outside the vector.
    const PlayedPlaylists played = PlaylistsPlayedBy(objects, c.start);
    EXPECT_EQ(played.playlists, c.playlists) << c.start;
    EXPECT_EQ(played.fromRegister, c.fromRegister) << c.start;
  }
}

TEST(MovieObjectsTest, LongChainsStopAtTheBound) {
  std::vector<std::vector<NavigationCommand>> chain;
  // Every object adds one playlist of its own, so the number of playlists equals the number of
  // objects followed. The chain must stay longer than MaxFollowedObjects for the bound to be what
  // ends the walk.
  for (std::uint32_t i = 0; i < 200; ++i) chain.push_back({PlayPL(i), JumpObject(i + 1)});
  const PlayedPlaylists played = PlaylistsPlayedBy(ReadMovieObjects(Objects(chain)), 0);
  // The starting object counts towards the bound, and what was found before it is kept rather than
  // thrown away.
  EXPECT_EQ(played.playlists.size(), MaxFollowedObjects);
  EXPECT_EQ(played.playlists.front(), 0u);
}

TEST(MovieObjectsTest, CutOrForeignBytesFailCleanly) {
  const std::string good = Objects({{PlayPL(1)}, {PlayPL(2), JumpObject(0)}});
  ASSERT_NO_THROW(ReadMovieObjects(good));
  for (std::size_t size = 0; size < good.size(); ++size)
    EXPECT_THROW(ReadMovieObjects(good.substr(0, size)), ReadOverrun) << size;
  std::string foreign = good;
  foreign.replace(0, 4, "INDX");
  EXPECT_THROW(ReadMovieObjects(foreign), ReadOverrun);
  std::string manyObjects = good;
  // This is the high byte of a two-byte count, so 2 objects become 0xFF02, or 65282.
  manyObjects[48] = '\xff';  // number_of_mobjs beyond the file
  EXPECT_THROW(ReadMovieObjects(manyObjects), ReadOverrun);
}

TEST(MovieObjectsTest, GeneratedDiscsPlayWhatTheirTitlesName) {
  bdgen::Disc disc;
  disc.playlists = {{"00001", {}, {}}, {"00002", {}, {}}};
  disc.navigation = {{"00002"}, {"00001", false, true}, {"00001", false, false, true}};
  const std::vector<MovieObject> objects = ReadMovieObjects(bdgen::MovieObjectBytes(disc));
  // Both files come from the same disc description, which is what lets the index's object numbers
  // be used on these objects.
  const IndexTable index = ReadIndexTable(bdgen::IndexBytes(disc));
  // Braces make this a list holding the number 2; parentheses would make two zeros. The name
  // "00002" is compared as its number.
  EXPECT_EQ(PlaylistsPlayedBy(objects, index.titles[0].movieObject).playlists, Numbers{2});
  EXPECT_EQ(PlaylistsPlayedBy(objects, index.titles[1].movieObject).playlists, Numbers{1});
  EXPECT_TRUE(PlaylistsPlayedBy(objects, index.titles[2].movieObject).fromRegister);
  EXPECT_TRUE(PlaylistsPlayedBy(objects, index.firstPlay.movieObject).playlists.empty());
}

// ---- The playlist's stereoscopic and UHD parts -------------------------------

bdgen::Playlist StereoPlaylist() {
  // The second item sets its connection to 6 while the first keeps the default, so the test can
  // tell a value that was read from one that was assumed.
  bdgen::Playlist playlist{"00001", {{"00010", {}}, {"00011", {}, 0, 0, 6}}, {{"00030"}}, {"eng"}, {"eng", "ger"}, 3};
  // One dependent-view clip for each PlayItem, in the same order.
  playlist.dependentView = {"00020", "00021"};
  return playlist;
}

TEST(StereoPlaylistTest, DependentViewClipsAndMvcFromTheExtensionData) {
  const std::string bytes = bdgen::MplsBytes(StereoPlaylist());
  const PlaylistInfo info = ReadPlaylist(bytes);
  EXPECT_FALSE(info.extensionDamaged);
  ASSERT_EQ(info.extensionSubPaths.size(), 1u);
  EXPECT_EQ(info.extensionSubPaths[0].type, SubPath::DependentView);
  EXPECT_EQ(info.DependentViewClips(), (Names{"00020", "00021"}));
  // The main clips come first and the dependent views after them, not in pairs by item.
  EXPECT_EQ(info.ClipsWithDependentView(), (Names{"00010", "00011", "00020", "00021"}));
  ASSERT_EQ(info.stereoVideo.size(), 1u);
  EXPECT_EQ(StreamCodingName(info.stereoVideo[0].codingType), "MVC");
  EXPECT_EQ(info.items[1].connection, 6u);
  EXPECT_EQ(info.items[0].connection, 1u);
  // The shortcut that works on raw bytes has to agree with the full reader.
  EXPECT_EQ(DependentViewClipNames(bytes), (Names{"00020", "00021"}));
  // The menu SubPath stays a SubPath, not a view.
  ASSERT_EQ(info.subPaths.size(), 1u);
  EXPECT_EQ(info.subPaths[0].items[0].clip, "00030");

  const std::string flat = bdgen::MplsBytes({"00002", {{"00010", {}}}, {}});
  EXPECT_TRUE(ReadPlaylist(flat).DependentViewClips().empty());
  EXPECT_TRUE(DependentViewClipNames(flat).empty());
}

// A damaged extension is left out: the playlist stays readable with its
// PlayItems, and the copy's list of dependent-view clips is empty, never cut.
TEST(StereoPlaylistTest, DamagedExtensionDataIsLeftOutWholeAndCleanly) {
  const std::string good = bdgen::MplsBytes(StereoPlaylist());
  // The header holds the extension's start at bytes 16 to 19, big-endian. Without the unsigned
  // casts a byte of 0x80 or more could turn negative where char is signed, and its sign bits would
  // overwrite the higher bytes.
  const std::uint32_t start = (static_cast<unsigned char>(good[16]) << 24) |
                              (static_cast<unsigned char>(good[17]) << 16) |
                              (static_cast<unsigned char>(good[18]) << 8) | static_cast<unsigned char>(good[19]);
  // Cutting begins where the extension does, so both PlayItems are whole in every prefix and must
  // still be read.
  for (std::size_t size = start; size < good.size(); ++size) {
    const std::string cut = good.substr(0, size);
    const PlaylistInfo info = ReadPlaylist(cut);
    EXPECT_EQ(info.items.size(), 2u) << size;
    const Names clips = DependentViewClipNames(cut);
    EXPECT_TRUE(clips.empty()) << size;
    // Either outcome is accepted, since a cut may be noticed as damage or leave no SubPaths. A
    // SubPath reported without the damage flag is not.
    EXPECT_TRUE(info.extensionDamaged || info.extensionSubPaths.empty()) << size;
  }
  std::string entries = good;
  // No byte is missing this time, so the count alone has to give the damage away.
  entries[start + 11] = '\x40';  // 64 entries, where there are 2
  EXPECT_TRUE(ReadPlaylist(entries).extensionDamaged);
  EXPECT_EQ(ReadPlaylist(entries).items.size(), 2u);
}

TEST(UhdPlaylistTest, DynamicRangeColourSpaceAndEnhancementLayer) {
  struct Case {
    bdgen::Video video;
    bool layer;
    std::string range;
    std::string colour;
  };
  // The rows share coding type, 2160p and 23.976 and vary the range, the colour space and the plus
  // flag. HDR10+ has the same range value as HDR10, 1, and differs just by that flag.
  const std::vector<Case> cases{
      {{0x24, 8, 1, 0, 1, false}, false, "SDR", "BT.709"},
      {{0x24, 8, 1, 1, 2, false}, false, "HDR10", "BT.2020"},
      {{0x24, 8, 1, 1, 2, true}, false, "HDR10+", "BT.2020"},
      {{0x24, 8, 1, 2, 2, false}, true, "Dolby Vision", "BT.2020"},
  };
  for (const Case& c : cases) {
    bdgen::Playlist playlist{"00001", {{"00001", {}}}, {}, {"eng"}, {"eng"}, 1, c.video, c.layer};
    playlist.version = "0300";
    const PlaylistInfo info = ReadPlaylist(bdgen::MplsBytes(playlist));
    EXPECT_EQ(info.version, "0300");
    const StreamTable& streams = info.items[0].streams;
    // The enhancement layer must not be counted here: it goes into dolbyVision, and the main video
    // list keeps one entry even in the Dolby Vision row.
    ASSERT_EQ(streams.video.size(), 1u);
    EXPECT_EQ(VideoFormatName(streams.video[0].format), "2160p");
    EXPECT_EQ(FrameRateName(streams.video[0].rate), "23.976");
    EXPECT_EQ(DynamicRangeName(streams.video[0].dynamicRange, streams.video[0].hdrPlus), c.range) << c.range;
    EXPECT_EQ(ColourSpaceName(streams.video[0].colourSpace), c.colour) << c.range;
    EXPECT_EQ(streams.dolbyVision.size(), c.layer ? 1u : 0u) << c.range;
    EXPECT_EQ(streams.audio.size(), 1u);
    EXPECT_EQ(streams.subtitles.size(), 1u);
  }
  // AVC carries no dynamic range: the bytes after its rate are not read as one.
  const PlaylistInfo avc = ReadPlaylist(bdgen::MplsBytes({"00001", {{"00001", {}}}, {}, {}, {}, 1, {0x1B, 6, 1, 1, 2}}));
  // The generator is given range 1 and colour 2 as in the HDR10 row, so a zero here shows that the
  // coding type decides whether they are read.
  EXPECT_EQ(avc.items[0].streams.video[0].dynamicRange, 0u);
}

TEST(PlaylistInfoTest, LongestItemAndAnglesOfAnEmptyPlaylist) {
  const PlaylistInfo logoFirst =
      ReadPlaylist(bdgen::MplsBytes({"00001", {{"00001", {}, 0, 10}, {"00002", {}, 0, 6000}, {"00003", {}, 0, 6000}}, {}}));
  // Items 1 and 2 both run from 0 to 6000, and the tie goes to the earlier one; the short item 0
  // does not win by being first.
  EXPECT_EQ(logoFirst.LongestItem(), 1u);
  // With no PlayItem there is nothing to take an angle from, so the count is 0 and not the 1 of an
  // ordinary playlist.
  const PlaylistInfo empty = ReadPlaylist(bdgen::MplsBytes({"00001", {}, {}}));
  EXPECT_EQ(empty.AngleCount(), 0u);
  EXPECT_EQ(logoFirst.AngleCount(), 1u);
}

}  // namespace
}  // namespace sv
