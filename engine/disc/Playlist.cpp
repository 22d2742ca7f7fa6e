// The playlist reader. Field names in the comments are the format's own.
#include "disc/Playlist.h"

#include <algorithm>

namespace sv {

namespace {

// "0x1B": a code that has no name here, as the disc writes it.
std::string HexByte(std::uint8_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[value >> 4] + digits[value & 0x0F];
}

// The header: type_indicator "MPLS" (4), version_number (4),
// PlayList_start_address (4), PlayListMark_start_address (4), ...
constexpr std::uint64_t PlayListStartField = 8;
constexpr std::uint64_t PlayListMarkStartField = 12;
constexpr std::uint64_t ExtensionDataStartField = 16;

// stream_coding_type of HEVC video, whose attributes carry the dynamic range.
constexpr std::uint8_t HevcCoding = 0x24;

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

std::uint32_t ReadSubPathCount(const ByteReader& bytes) {
  return bytes.BigEndian(bytes.BigEndian(PlayListStartField, 4) + 8, 2);
}

// stream_coding_type of a text subtitle stream.
constexpr std::uint8_t TextSubtitleCoding = 0x92;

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

enum class StreamGroup { Video, Audio, Subtitles };

// One stream of an STN_table at `at`: stream_entry() (length (1), then the
// entry), then stream_attributes() (length (1), stream_coding_type (1), and by
// group: video_format (4 bits) and frame_rate (4 bits), for HEVC then
// dynamic_range_type (4 bits), color_space (4 bits), CR_flag (1 bit) and
// HDR_plus_flag (1 bit); audio_presentation_type
// (4 bits), sampling_frequency (4 bits) and language_code (3); for
// presentation graphics language_code (3), for text subtitles
// character_code (1) and then language_code (3)). `at` moves past both.
StreamAttributes ReadStream(const ByteReader& table, std::uint64_t& at, StreamGroup group) {
  const std::uint64_t attributesAt = at + 1 + table.BigEndian(at, 1);
  const ByteReader attributes(table.Slice(attributesAt, 1 + table.BigEndian(attributesAt, 1)));
  at = attributesAt + attributes.size();
  StreamAttributes stream;
  stream.codingType = static_cast<std::uint8_t>(attributes.BigEndian(1, 1));
  switch (group) {
    case StreamGroup::Video:
    case StreamGroup::Audio: {
      const std::uint32_t formatAndRate = attributes.BigEndian(2, 1);
      stream.format = static_cast<std::uint8_t>(formatAndRate >> 4);
      stream.rate = static_cast<std::uint8_t>(formatAndRate & 0x0F);
      if (group == StreamGroup::Audio) stream.language = std::string(attributes.Slice(3, 3));
      if (group == StreamGroup::Video && stream.codingType == HevcCoding && attributes.Has(3, 2)) {
        const std::uint32_t range = attributes.BigEndian(3, 1);
        stream.dynamicRange = static_cast<std::uint8_t>(range >> 4);
        stream.colourSpace = static_cast<std::uint8_t>(range & 0x0F);
        stream.hdrPlus = (attributes.BigEndian(4, 1) & 0x40) != 0;
      }
      break;
    }
    case StreamGroup::Subtitles:
      stream.language = std::string(attributes.Slice(stream.codingType == TextSubtitleCoding ? 3 : 2, 3));
      break;
  }
  return stream;
}

std::vector<StreamAttributes> ReadStreams(const ByteReader& table, std::uint64_t& at, std::uint32_t count,
                                          StreamGroup group) {
  std::vector<StreamAttributes> streams;
  for (std::uint32_t i = 0; i < count; ++i) streams.push_back(ReadStream(table, at, group));
  return streams;
}

// STN_table(): length (2), reserved (2), number_of_primary_video_stream_entries
// (1), number_of_primary_audio_stream_entries (1),
// number_of_PG_textST_stream_entries (1), then the counts of the interactive
// graphics, secondary audio, secondary video, PiP subtitle and Dolby Vision
// enhancement layer streams (1 each) and 4 reserved bytes; the streams
// follow in that order. Of the lists after the subtitles only the enhancement
// layers are read, and only when the lists before them can be stepped over:
// a table with secondary streams (whose entries carry references of their
// own) or interactive graphics keeps its enhancement layers unread.
StreamTable ReadStreamTable(const ByteReader& item, std::uint64_t at) {
  const ByteReader table(item.Slice(at, 2 + item.BigEndian(at, 2)));
  const std::uint32_t videos = table.BigEndian(4, 1);
  const std::uint32_t audios = table.BigEndian(5, 1);
  const std::uint32_t subtitles = table.BigEndian(6, 1);
  // A stream takes at least its two length bytes and a coding type.
  if (!table.Has(16, (videos + audios + subtitles) * 3)) throw ReadOverrun();
  StreamTable streams;
  std::uint64_t next = 16;
  streams.video = ReadStreams(table, next, videos, StreamGroup::Video);
  streams.audio = ReadStreams(table, next, audios, StreamGroup::Audio);
  streams.subtitles = ReadStreams(table, next, subtitles, StreamGroup::Subtitles);
  const std::uint32_t others = table.BigEndian(7, 1) + table.BigEndian(8, 1) + table.BigEndian(9, 1);
  const std::uint32_t pipSubtitles = table.BigEndian(10, 1);
  const std::uint32_t enhancement = table.BigEndian(11, 1);
  if (others == 0 && enhancement > 0 && table.Has(next, (pipSubtitles + enhancement) * 3)) {
    ReadStreams(table, next, pipSubtitles, StreamGroup::Subtitles);
    streams.dolbyVision = ReadStreams(table, next, enhancement, StreamGroup::Video);
  }
  return streams;
}

// PlayItem(): length (2), Clip_Information_file_name (5),
// Clip_codec_identifier (4), 11 bits reserved, is_multi_angle (1 bit),
// connection_condition (4 bits), ref_to_STC_id (1), IN_time (4), OUT_time (4),
// UO_mask_table (8), random access flag (1), still_mode (1), still_time (2),
// the angles when is_multi_angle is set, then the STN_table. Reads stay
// inside the item's own length; an item that ends before the STN_table's
// length field, or whose table has the length 0, has no streams.
PlayItem ReadPlayItem(const ByteReader& bytes, std::uint64_t at) {
  const ByteReader item(bytes.Slice(at, 2 + bytes.BigEndian(at, 2)));
  PlayItem result;
  result.clip = ReadClipName(item, 2);
  result.inTime = item.BigEndian(14, 4);
  result.outTime = item.BigEndian(18, 4);
  result.connection = static_cast<std::uint8_t>(item.BigEndian(12, 1) & 0x0F);
  const bool multiAngle = (item.BigEndian(12, 1) & 0x10) != 0;
  std::uint64_t tableAt = 34;
  if (multiAngle) {
    result.angleClips = ReadAngleClips(item, 34);
    tableAt += 2 + 10 * result.angleClips.size();
  }
  if (item.Has(tableAt, 2) && item.BigEndian(tableAt, 2) > 0) result.streams = ReadStreamTable(item, tableAt);
  return result;
}

// The PlayItems, and where the SubPaths start: right after the last one.
std::vector<PlayItem> ReadPlayItems(const ByteReader& bytes, std::uint64_t& end) {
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
  end = at;
  return items;
}

// SubPlayItem(): length (2), Clip_Information_file_name (5),
// Clip_codec_identifier (4), 27 bits reserved, SP_connection_condition (4
// bits), is_multi_Clip_entries (1 bit), ref_to_STC_id (1), IN_time (4),
// OUT_time (4), sync_PlayItem_id (2), sync_start_PTS_of_PlayItem (4); with
// multiple clip entries then number_of_multi_Clip_entries (1), reserved (1)
// and entries 2 to n of Clip_Information_file_name (5),
// Clip_codec_identifier (4) and ref_to_STC_id (1).
SubPlayItem ReadSubPlayItem(const ByteReader& item) {
  SubPlayItem result;
  result.clip = ReadClipName(item, 2);
  result.inTime = item.BigEndian(16, 4);
  result.outTime = item.BigEndian(20, 4);
  if ((item.BigEndian(14, 1) & 0x01) != 0) {
    const std::uint32_t entries = item.BigEndian(30, 1);
    for (std::uint32_t entry = 1; entry < entries; ++entry)
      result.moreClips.push_back(ReadClipName(item, 32 + 10 * (entry - 1)));
  }
  return result;
}

// The smallest SubPlayItem that holds its OUT_time, and the smallest SubPath.
constexpr std::uint64_t SubPlayItemMinimum = 24;
constexpr std::uint64_t SubPathMinimum = 10;

// SubPath(): length (4), reserved (1), SubPath_type (1), reserved and
// is_repeat_SubPath (2), reserved (1), number_of_SubPlayItems (1), then the
// SubPlayItems, each after the one before (length (2) plus its length).
SubPath ReadSubPath(const ByteReader& path) {
  SubPath result;
  result.type = static_cast<std::uint8_t>(path.BigEndian(5, 1));
  const std::uint32_t count = path.BigEndian(9, 1);
  if (!path.Has(10, count * SubPlayItemMinimum)) throw ReadOverrun();
  std::uint64_t at = 10;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ByteReader item(path.Slice(at, 2 + path.BigEndian(at, 2)));
    result.items.push_back(ReadSubPlayItem(item));
    at += item.size();
  }
  return result;
}

std::vector<SubPath> ReadSubPathList(const ByteReader& bytes, std::uint64_t at, std::uint32_t count) {
  if (!bytes.Has(at, count * SubPathMinimum)) throw ReadOverrun();
  std::vector<SubPath> paths;
  paths.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const ByteReader path(bytes.Slice(at, std::uint64_t{4} + bytes.BigEndian(at, 4)));
    paths.push_back(ReadSubPath(path));
    at += path.size();
  }
  return paths;
}

std::vector<SubPath> ReadSubPaths(const ByteReader& bytes, std::uint64_t at) {
  return ReadSubPathList(bytes, at, ReadSubPathCount(bytes));
}

// ExtensionData(): length (4), data_block_start_address (4), reserved (3),
// number_of_ext_data_entries (1), then entries of ID1 (2), ID2 (2),
// ext_data_start_address (4, from the start of ExtensionData) and
// ext_data_length (4). `visit` gets each entry's IDs and its bytes.
template <typename Visit>
void ForEachExtension(const ByteReader& bytes, Visit visit) {
  const std::uint64_t start = bytes.BigEndian(ExtensionDataStartField, 4);
  if (start == 0) return;
  const ByteReader data(bytes.Slice(start, std::uint64_t{4} + bytes.BigEndian(start, 4)));
  if (data.size() <= 4) return;
  const std::uint32_t entries = data.BigEndian(11, 1);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = 12 + std::uint64_t{i} * 12;
    const std::uint32_t id1 = data.BigEndian(entry, 2);
    const std::uint32_t id2 = data.BigEndian(entry + 2, 2);
    visit(id1, id2, ByteReader(data.Slice(data.BigEndian(entry + 4, 4), data.BigEndian(entry + 8, 4))));
  }
}

// SubPath entries extension (2/2): length (4), number_of_SubPaths (2), then
// SubPath() structures as in the PlayList.
std::vector<SubPath> ReadExtensionSubPaths(const ByteReader& block) {
  return ReadSubPathList(block, 6, block.BigEndian(4, 2));
}

// STN_table_SS (2/1): for each PlayItem length (2), flags (2), then for each
// primary video stream of its STN_table stream_entry() and
// stream_attributes_SS() (each a length byte and its bytes), ... Only the
// first PlayItem's first video stream is read: the MVC dependent view.
std::vector<StreamAttributes> ReadStereoVideo(const ByteReader& block, const std::vector<PlayItem>& items) {
  if (items.empty() || items.front().streams.video.empty()) return {};
  const ByteReader item(block.Slice(0, 2 + block.BigEndian(0, 2)));
  std::uint64_t at = 4;
  return {ReadStream(item, at, StreamGroup::Video)};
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
  std::size_t most = 0;
  for (const auto& item : items) most = std::max(most, item.angleClips.size() + 1);
  return most;
}

namespace {
void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

std::vector<std::string> DependentClipsOf(const std::vector<SubPath>& paths) {
  std::vector<std::string> clips;
  for (const SubPath& path : paths) {
    if (path.type != SubPath::DependentView) continue;
    for (const SubPlayItem& item : path.items) {
      AddOnce(clips, item.clip);
      for (const std::string& clip : item.moreClips) AddOnce(clips, clip);
    }
  }
  return clips;
}
}  // namespace

std::vector<std::string> PlaylistInfo::DependentViewClips() const {
  std::vector<std::string> clips = DependentClipsOf(extensionSubPaths);
  for (const std::string& clip : DependentClipsOf(subPaths)) AddOnce(clips, clip);
  return clips;
}

std::vector<std::string> PlaylistInfo::ClipsWithDependentView() const {
  std::vector<std::string> clips;
  for (const PlayItem& item : items) AddOnce(clips, item.clip);
  for (const std::string& clip : DependentViewClips()) AddOnce(clips, clip);
  return clips;
}

std::size_t PlaylistInfo::LongestItem() const {
  std::size_t longest = 0;
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i].Duration() > items[longest].Duration()) longest = i;
  return longest;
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

namespace {
// The extension data's stereoscopic part into `info`; a damaged extension
// leaves what it read so far out and marks it.
void ReadStereoscopicPart(const ByteReader& bytes, PlaylistInfo& info) {
  try {
    std::vector<SubPath> paths;
    std::vector<StreamAttributes> video;
    ForEachExtension(bytes, [&](std::uint32_t id1, std::uint32_t id2, const ByteReader& block) {
      if (id1 == 2 && id2 == 2) {
        for (SubPath& path : ReadExtensionSubPaths(block)) paths.push_back(std::move(path));
      } else if (id1 == 2 && id2 == 1) {
        video = ReadStereoVideo(block, info.items);
      }
    });
    info.extensionSubPaths = std::move(paths);
    info.stereoVideo = std::move(video);
  } catch (const ReadOverrun&) {
    info.extensionDamaged = true;
  }
}
}  // namespace

std::vector<std::string> DependentViewClipNames(std::string_view playlist) {
  const ByteReader bytes(playlist);
  std::vector<SubPath> paths;
  try {
    ForEachExtension(bytes, [&](std::uint32_t id1, std::uint32_t id2, const ByteReader& block) {
      if (id1 != 2 || id2 != 2) return;
      for (SubPath& path : ReadExtensionSubPaths(block)) paths.push_back(std::move(path));
    });
  } catch (const ReadOverrun&) {
    return {};
  }
  return DependentClipsOf(paths);
}

PlaylistInfo ReadPlaylist(std::string_view playlist) {
  const ByteReader bytes(playlist);
  PlaylistInfo info;
  info.version = std::string(bytes.Slice(4, 4));
  std::uint64_t subPathsAt = 0;
  info.items = ReadPlayItems(bytes, subPathsAt);
  info.subPaths = ReadSubPaths(bytes, subPathsAt);
  info.marks = ReadMarks(bytes);
  ReadStereoscopicPart(bytes, info);
  return info;
}

std::string StreamCodingName(std::uint8_t codingType) {
  switch (codingType) {
    case 0x01: return "MPEG-1";
    case 0x02: return "MPEG-2";
    case 0x1B: return "AVC";
    case 0x20: return "MVC";
    case 0x24: return "HEVC";
    case 0xEA: return "VC-1";
    case 0x03: return "MPEG-1 Audio";
    case 0x04: return "MPEG-2 Audio";
    case 0x80: return "LPCM";
    case 0x81: return "AC-3";
    case 0x82: return "DTS";
    case 0x83: return "TrueHD";
    case 0x84: return "E-AC-3";
    case 0x85: return "DTS-HD HRA";
    case 0x86: return "DTS-HD MA";
    case 0xA1: return "E-AC-3";  // secondary audio
    case 0xA2: return "DTS-HD";  // secondary audio
    case 0x90: return "PGS";
    case 0x91: return "IGS";
    case TextSubtitleCoding: return "Text";
    default: break;
  }
  return HexByte(codingType);
}

std::string VideoFormatName(std::uint8_t format) {
  switch (format) {
    case 0: return "";
    case 1: return "480i";
    case 2: return "576i";
    case 3: return "480p";
    case 4: return "1080i";
    case 5: return "720p";
    case 6: return "1080p";
    case 7: return "576p";
    case 8: return "2160p";
    default: break;
  }
  return HexByte(format);
}

std::optional<std::vector<std::string>> ReadPlaylistClipNames(std::string_view playlist) {
  try {
    return PlaylistClipNames(playlist);
  } catch (const ReadOverrun&) {
    return std::nullopt;
  }
}

std::string FrameRateName(std::uint8_t rate) {
  switch (rate) {
    case 0: return "";
    case 1: return "23.976";
    case 2: return "24";
    case 3: return "25";
    case 4: return "29.97";
    case 6: return "50";
    case 7: return "59.94";
    default: break;
  }
  return HexByte(rate);
}

std::string DynamicRangeName(std::uint8_t dynamicRange, bool hdrPlus) {
  switch (dynamicRange) {
    case 0: return "SDR";
    case 1: return hdrPlus ? "HDR10+" : "HDR10";
    case 2: return "Dolby Vision";
    default: break;
  }
  return HexByte(dynamicRange);
}

std::string ColourSpaceName(std::uint8_t colourSpace) {
  switch (colourSpace) {
    case 0: return "";
    case 1: return "BT.709";
    case 2: return "BT.2020";
    default: break;
  }
  return HexByte(colourSpace);
}

bool MatchesClipPattern(std::string_view fileName) {
  constexpr std::string_view extension = ".m2ts";
  if (fileName.size() < extension.size() || fileName.size() > extension.size() + 5) return false;
  const std::string_view tail = fileName.substr(fileName.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

}  // namespace sv
