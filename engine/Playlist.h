// The Blu-ray playlist format (MPLS) as the engine and SarvoGUI read it: the
// clip of every PlayItem, with its IN and OUT times and its angles, and the
// PlayListMarks. Every reader raises ReadOverrun (ByteReader.h) when the file
// ends before a field it needs; nothing here reads past the bytes it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"

namespace sv {

// Playlist times count a 45 kHz clock.
inline constexpr std::uint32_t PlaylistClock = 45'000;

struct PlayItem {
  std::string clip;                     // Clip_Information_file_name, five characters
  std::uint32_t inTime = 0;             // IN_time
  std::uint32_t outTime = 0;            // OUT_time
  std::vector<std::string> angleClips;  // the clips of angles 2 to n, when multi-angle
  // OUT_time - IN_time; an item that ends before it starts lasts nothing.
  std::uint64_t Duration() const { return outTime > inTime ? outTime - inTime : 0; }
};

struct PlaylistMark {
  static constexpr std::uint8_t EntryMark = 1;  // a chapter
  std::uint8_t type = 0;                        // mark_type
  std::uint16_t playItem = 0;                   // ref_to_PlayItem_id
  std::uint32_t time = 0;                       // mark_time_stamp
};

struct PlaylistInfo {
  std::vector<PlayItem> items;
  std::vector<PlaylistMark> marks;

  // The sum of the PlayItems' durations, in 45 kHz ticks.
  std::uint64_t Duration() const;
  // The entry marks.
  std::size_t ChapterCount() const;
  // The most angles any PlayItem has; 1 for a playlist without angles.
  std::size_t AngleCount() const;
};

// The five characters at `offset`.
std::string ReadClipName(const ByteReader& bytes, std::uint64_t offset);

// The clip names of all PlayItems in file order, repeats included. Reads no
// more than the names need: the last PlayItem may be cut after its name.
std::vector<std::string> PlaylistClipNames(std::string_view playlist);

// The PlayItems (whole) and the PlayListMarks.
PlaylistInfo ReadPlaylist(std::string_view playlist);

// A clip name taken from a file may not lead out of the stream folder.
bool IsSafeClipName(std::string_view name);

// The stream folder's clip pattern "?????.m2ts": up to five characters and
// ".m2ts", letters without regard to case.
bool MatchesClipPattern(std::string_view fileName);

}  // namespace sv
