// The playlist reader. Field names in the comments are the format's own.
#include "Playlist.h"

#include <algorithm>

namespace sv {

namespace {

// The header: type_indicator "MPLS" (4), version_number (4),
// PlayList_start_address (4), PlayListMark_start_address (4), ...
constexpr std::uint64_t PlayListStartField = 8;
constexpr std::uint64_t PlayListMarkStartField = 12;

// PlayList(): length (4), reserved (2), number_of_PlayItems (2),
// number_of_SubPaths (2), then the PlayItems one after the other.
struct PlayListHeader {
  std::uint64_t firstItem = 0;
  std::uint32_t itemCount = 0;
};

PlayListHeader ReadPlayListHeader(const ByteReader& bytes) {
  const std::uint64_t start = bytes.BigEndian(PlayListStartField, 4);
  return {start + 10, bytes.BigEndian(start + 6, 2)};
}

// The smallest PlayItem that holds its OUT_time: length (2) to OUT_time (4).
constexpr std::uint64_t PlayItemMinimum = 22;

// The offset of the PlayItem after the one at `item`: a PlayItem's length
// does not count its own two bytes.
std::uint64_t NextPlayItem(const ByteReader& bytes, std::uint64_t item) {
  return item + 2 + bytes.BigEndian(item, 2);
}

// The angles 2 to n at `at` in a multi-angle PlayItem: number_of_angles (1),
// reserved and flags (1), then for each further angle
// Clip_Information_file_name (5), Clip_codec_identifier (4), ref_to_STC_id (1).
std::vector<std::string> ReadAngleClips(const ByteReader& item, std::uint64_t at) {
  const std::uint32_t angles = item.BigEndian(at, 1);
  std::vector<std::string> clips;
  for (std::uint32_t angle = 1; angle < angles; ++angle)
    clips.push_back(ReadClipName(item, at + 2 + 10 * (angle - 1)));
  return clips;
}

// PlayItem(): length (2), Clip_Information_file_name (5),
// Clip_codec_identifier (4), 11 bits reserved, is_multi_angle (1 bit),
// connection_condition (4 bits), ref_to_STC_id (1), IN_time (4), OUT_time (4),
// UO_mask_table (8), random access flag (1), still_mode (1), still_time (2),
// and the angles when is_multi_angle is set. Reads stay inside the item's
// own length.
PlayItem ReadPlayItem(const ByteReader& bytes, std::uint64_t at) {
  const ByteReader item(bytes.Slice(at, 2 + bytes.BigEndian(at, 2)));
  PlayItem result;
  result.clip = ReadClipName(item, 2);
  result.inTime = item.BigEndian(14, 4);
  result.outTime = item.BigEndian(18, 4);
  const bool multiAngle = (item.BigEndian(12, 1) & 0x10) != 0;
  if (multiAngle) result.angleClips = ReadAngleClips(item, 34);
  return result;
}

std::vector<PlayItem> ReadPlayItems(const ByteReader& bytes) {
  const PlayListHeader header = ReadPlayListHeader(bytes);
  // A count that cannot fit in the file fails before anything is reserved.
  if (!bytes.Has(header.firstItem, header.itemCount * PlayItemMinimum)) throw ReadOverrun();
  std::vector<PlayItem> items;
  items.reserve(header.itemCount);
  std::uint64_t at = header.firstItem;
  for (std::uint32_t i = 0; i < header.itemCount; ++i) {
    items.push_back(ReadPlayItem(bytes, at));
    at = NextPlayItem(bytes, at);
  }
  return items;
}

// PlayListMark(): length (4), number_of_PlayList_marks (2), then marks of
// 14 bytes: reserved (1), mark_type (1), ref_to_PlayItem_id (2),
// mark_time_stamp (4), entry_ES_PID (2), duration (4).
std::vector<PlaylistMark> ReadMarks(const ByteReader& bytes) {
  constexpr std::uint64_t markSize = 14;
  const std::uint64_t start = bytes.BigEndian(PlayListMarkStartField, 4);
  const std::uint32_t count = bytes.BigEndian(start + 4, 2);
  if (!bytes.Has(start + 6, count * markSize)) throw ReadOverrun();
  std::vector<PlaylistMark> marks;
  marks.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = start + 6 + i * markSize;
    marks.push_back({static_cast<std::uint8_t>(bytes.BigEndian(at + 1, 1)),
                     static_cast<std::uint16_t>(bytes.BigEndian(at + 2, 2)), bytes.BigEndian(at + 4, 4)});
  }
  return marks;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::uint64_t PlaylistInfo::Duration() const {
  std::uint64_t sum = 0;
  for (const auto& item : items) sum += item.Duration();
  return sum;
}

std::size_t PlaylistInfo::ChapterCount() const {
  return static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(), [](const PlaylistMark& mark) {
    return mark.type == PlaylistMark::EntryMark;
  }));
}

std::size_t PlaylistInfo::AngleCount() const {
  std::size_t most = 1;
  for (const auto& item : items) most = std::max(most, item.angleClips.size() + 1);
  return most;
}

std::string ReadClipName(const ByteReader& bytes, std::uint64_t offset) {
  return std::string(bytes.Slice(offset, 5));
}

std::vector<std::string> PlaylistClipNames(std::string_view playlist) {
  const ByteReader bytes(playlist);
  const PlayListHeader header = ReadPlayListHeader(bytes);
  std::vector<std::string> names;
  std::uint64_t item = header.firstItem;
  for (std::uint32_t i = 0; i < header.itemCount; ++i) {
    names.push_back(ReadClipName(bytes, item + 2));
    if (i + 1 < header.itemCount) item = NextPlayItem(bytes, item);
  }
  return names;
}

PlaylistInfo ReadPlaylist(std::string_view playlist) {
  const ByteReader bytes(playlist);
  PlaylistInfo info;
  info.items = ReadPlayItems(bytes);
  info.marks = ReadMarks(bytes);
  return info;
}

bool IsSafeClipName(std::string_view name) {
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool MatchesClipPattern(std::string_view fileName) {
  constexpr std::string_view extension = ".m2ts";
  if (fileName.size() < extension.size() || fileName.size() > extension.size() + 5) return false;
  const std::string_view tail = fileName.substr(fileName.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

}  // namespace sv
