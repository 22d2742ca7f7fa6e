// The Blu-ray playlist format (MPLS) as the engine and SarvoGUI read it: the
// clip of every PlayItem, with its IN and OUT times, connection condition,
// angles and the streams of its STN_table, the SubPaths with their clips, the
// PlayListMarks, and from the extension data the stereoscopic (3D) part: the
// dependent-view SubPaths and the MVC stream of STN_table_SS. Every reader raises ReadOverrun (ByteReader.h) when the file
// ends before a field it needs; nothing here reads past the bytes it is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/ByteReader.h"

namespace sv {

// Playlist times count a 45 kHz clock.
inline constexpr std::uint32_t PlaylistClock = 45'000;

// One stream of an STN_table: its stream_coding_type and what its
// StreamAttributes say beside it.
struct StreamAttributes {
  std::uint8_t codingType = 0;  // stream_coding_type
  std::uint8_t format = 0;      // video_format or audio_presentation_type (video and audio)
  std::uint8_t rate = 0;        // frame_rate or sampling_frequency (video and audio)
  std::string language;         // language_code, three bytes as stored (audio and subtitles)
  // HEVC video only: dynamic_range_type (0 SDR, 1 HDR10, 2 Dolby Vision),
  // color_space (1 BT.709, 2 BT.2020) and HDR_plus_flag.
  std::uint8_t dynamicRange = 0;
  std::uint8_t colourSpace = 0;
  bool hdrPlus = false;
};

// The streams a PlayItem may select, each list in stream number order:
// primary video, primary audio, and presentation graphics (subtitles,
// graphical or text). The other lists of the table are not kept.
// The Dolby Vision enhancement layers follow the other lists (their count is
// the table's eighth).
struct StreamTable {
  std::vector<StreamAttributes> video;
  std::vector<StreamAttributes> audio;
  std::vector<StreamAttributes> subtitles;
  std::vector<StreamAttributes> dolbyVision;
  std::size_t Count() const { return video.size() + audio.size() + subtitles.size(); }
};

struct PlayItem {
  std::string clip;                     // Clip_Information_file_name, five characters
  std::uint32_t inTime = 0;             // IN_time
  std::uint32_t outTime = 0;            // OUT_time
  std::uint8_t connection = 0;          // connection_condition (1, 5 or 6)
  std::vector<std::string> angleClips;  // the clips of angles 2 to n, when multi-angle
  StreamTable streams;                  // empty for an item that ends before its STN_table
  // OUT_time - IN_time; an item that ends before it starts lasts nothing.
  std::uint64_t Duration() const { return outTime > inTime ? outTime - inTime : 0; }
};

struct PlaylistMark {
  static constexpr std::uint8_t EntryMark = 1;  // a chapter
  std::uint8_t type = 0;                        // mark_type
  std::uint16_t playItem = 0;                   // ref_to_PlayItem_id
  std::uint32_t time = 0;                       // mark_time_stamp
};

// One SubPlayItem: the clip it plays and, with multiple clip entries, the
// further ones.
struct SubPlayItem {
  std::string clip;                    // Clip_Information_file_name
  std::vector<std::string> moreClips;  // entries 2 to n, when is_multi_Clip_entries
  std::uint32_t inTime = 0;            // IN_time
  std::uint32_t outTime = 0;           // OUT_time
};

struct SubPath {
  // SubPath_type (3: menu, 4: text subtitles, 7: picture in picture, 8: the
  // stereoscopic dependent view, ...)
  static constexpr std::uint8_t DependentView = 8;
  std::uint8_t type = 0;
  std::vector<SubPlayItem> items;
};

struct PlaylistInfo {
  std::string version;  // version_number, four characters: "0200", "0300" (UHD)
  std::vector<PlayItem> items;
  std::vector<SubPath> subPaths;
  std::vector<PlaylistMark> marks;
  // From the extension data (ID1 2): the SubPaths of ID2 2 (the dependent
  // view's have type 8) and, of STN_table_SS (ID2 1), the first PlayItem's
  // first video stream (MVC), when there is one. Extension data that is cut
  // or damaged is left out; it does not make the playlist unreadable.
  std::vector<SubPath> extensionSubPaths;
  std::vector<StreamAttributes> stereoVideo;
  bool extensionDamaged = false;

  // The sum of the PlayItems' durations, in 45 kHz ticks.
  std::uint64_t Duration() const;
  // The entry marks.
  std::size_t ChapterCount() const;
  // The most angles any PlayItem has; 1 for a playlist with PlayItems but
  // no angles, 0 for one without PlayItems.
  std::size_t AngleCount() const;
  // The clips of the dependent-view SubPaths, each once, in order of use.
  std::vector<std::string> DependentViewClips() const;
  // The clips of the PlayItems, then their dependent-view clips: what a
  // player reads to show the playlist in 3D. Each once, in order of use.
  std::vector<std::string> ClipsWithDependentView() const;
  // The index of the longest PlayItem (the first of equals); the film's
  // streams are listed there, not in a logo before it.
  std::size_t LongestItem() const;
};

// The five characters at `offset`.
std::string ReadClipName(const ByteReader& bytes, std::uint64_t offset);

// The clip names of all PlayItems in file order, repeats included. Reads no
// more than the names need: the last PlayItem may be cut after its name.
std::vector<std::string> PlaylistClipNames(std::string_view playlist);
// The same as a result: none when the bytes end before the names.
std::optional<std::vector<std::string>> ReadPlaylistClipNames(std::string_view playlist);

// The clips of the dependent-view SubPaths in the extension data, each once;
// none when the playlist has no such SubPath or its extension data cannot be
// read. With PlaylistClipNames, the clips a 3D copy of the playlist needs.
std::vector<std::string> DependentViewClipNames(std::string_view playlist);

// The PlayItems (whole, with their STN_tables), the SubPaths, the
// PlayListMarks and the extension data's stereoscopic part. Counts are checked against the bytes left before anything
// is reserved; every structure is read inside its own length field.
PlaylistInfo ReadPlaylist(std::string_view playlist);

// Plain names of the codes in StreamAttributes: "AVC", "HEVC", "TrueHD",
// "1080p", ... A code without a name comes back as "0x" and two hex digits
// (video_format 0 as an empty text: not given).
std::string StreamCodingName(std::uint8_t codingType);
std::string VideoFormatName(std::uint8_t format);
// "23.976", "24", "25", "29.97", "50", "59.94"; empty for 0 (not given).
std::string FrameRateName(std::uint8_t rate);
// "SDR", "HDR10", "Dolby Vision"; "HDR10+" for HDR10 with the HDR10+ flag.
std::string DynamicRangeName(std::uint8_t dynamicRange, bool hdrPlus);
// "BT.709", "BT.2020"; empty for 0.
std::string ColourSpaceName(std::uint8_t colourSpace);

// The stream folder's clip pattern "?????.m2ts": up to five characters and
// ".m2ts", letters without regard to case.
bool MatchesClipPattern(std::string_view fileName);

}  // namespace sv
