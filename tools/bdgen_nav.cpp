// The navigation files: index.bdmv, MovieObject.bdmv, .mpls and .clpi, plus the
// small files of the optional folders. Every clip carries one H.264 video and one
// AC-3 audio stream; times are in 45 kHz ticks and start at 600 seconds, as on
// pressed discs.
#include <algorithm>
#include <string>

#include "bdgen.h"
#include "bdgen_internal.h"
#include "byte_writer.h"

namespace bdgen {
namespace {

constexpr std::uint32_t kStartTime = 27'000'000;     // 600 s at 45 kHz
constexpr std::uint32_t kRecordingRate = 6'000'000;  // bytes a second
constexpr std::uint32_t kVideoPid = 0x1011;
constexpr std::uint32_t kAudioPid = 0x1100;
constexpr std::uint32_t kSubtitlePid = 0x1200;
constexpr std::uint32_t kMenuPid = 0x1400;
constexpr std::uint32_t kPcrPid = 0x1001;
constexpr std::uint32_t kSubPathTypeMenu = 3;  // interactive graphics presentation menu

std::string FiveChars(const std::string& name) {
  if (name.size() >= 5) return name.substr(0, 5);
  return std::string(5 - name.size(), '0') + name;
}

std::uint32_t DurationOf(const std::string& clip, const std::vector<Clip>& clips) {
  auto found =
      std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.number == clip; });
  return found == clips.end() ? ClipDuration(0) : ClipDuration(*found);
}

// --- .mpls -------------------------------------------------------------------

void AppInfoPlayList(ByteWriter& w) {
  std::size_t start = w.BeginLength32();
  w.U8(0);
  w.U8(1);     // PlayList_playback_type: sequential
  w.U16(0);    // playback_count
  w.Zeros(8);  // UO_mask_table: nothing forbidden
  w.U16(0);    // random access, audio mix, lossless bypass flags
  w.EndLength32(start);
}

// One StreamEntry (a stream of the main clip, or of SubPath 0) and its StreamAttributes.
void StreamEntry(ByteWriter& w, std::uint32_t pid, bool inSubPath) {
  w.U8(9);
  w.U8(inSubPath ? 2 : 1);  // stream_type
  if (inSubPath) {
    w.U8(0);  // ref_to_SubPath_id
    w.U8(0);  // ref_to_subClip_entry_id
    w.U16(pid);
    w.Zeros(4);
  } else {
    w.U16(pid);
    w.Zeros(6);
  }
}

constexpr std::uint32_t kDependentVideoPid = 0x1012;
constexpr std::uint32_t kDolbyVisionPid = 0x1015;
constexpr std::uint32_t kSubPathTypeDependentView = 8;

// stream_coding_type, video_format and frame_rate, and for HEVC
// dynamic_range_type, color_space and HDR_plus_flag.
void VideoAttributes(ByteWriter& w, const Video& video) {
  w.U8(5);
  w.U8(video.coding);
  w.U8((video.format << 4) | video.rate);
  if (video.coding == 0x24) {
    w.U8((video.dynamicRange << 4) | video.colourSpace);
    w.U8(video.hdrPlus ? 0x40 : 0);
    w.U8(0);
  } else {
    w.Zeros(3);
  }
}

// A language code as three bytes: cut or padded with spaces.
std::string ThreeLetters(const std::string& language) {
  return (language + "   ").substr(0, 3);
}

void LanguageAttributes(ByteWriter& w, std::uint32_t codingType, int formatAndRate,
                        const std::string& language = "eng") {
  w.U8(5);
  w.U8(codingType);
  if (formatAndRate >= 0) w.U8(static_cast<std::uint32_t>(formatAndRate));
  w.Text(ThreeLetters(language));
  if (formatAndRate < 0) w.U8(0);
}

void StnTable(ByteWriter& w, const Playlist& playlist, bool withMenu) {
  const std::vector<std::string> audio =
      playlist.audioLanguages.empty() ? std::vector<std::string>{"eng"} : playlist.audioLanguages;
  const std::vector<std::string>& subtitles = playlist.subtitleLanguages;
  std::size_t start = w.BeginLength16();
  w.Zeros(2);
  w.U8(1);                                               // primary video
  w.U8(static_cast<std::uint32_t>(audio.size()));        // primary audio
  w.U8(static_cast<std::uint32_t>(subtitles.size()));  // presentation graphics
  w.U8(withMenu ? 1 : 0);                                // interactive graphics
  w.Zeros(3);  // secondary audio, secondary video, PiP PG
  w.U8(playlist.dolbyVisionLayer ? 1 : 0);  // Dolby Vision enhancement layers
  w.Zeros(4);
  StreamEntry(w, kVideoPid, false);
  VideoAttributes(w, playlist.video);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    StreamEntry(w, kAudioPid + static_cast<std::uint32_t>(i), false);
    LanguageAttributes(w, 0x81, 0x31, audio[i]);  // AC-3, stereo, 48 kHz
  }
  for (std::size_t i = 0; i < subtitles.size(); ++i) {
    StreamEntry(w, kSubtitlePid + static_cast<std::uint32_t>(i), false);
    LanguageAttributes(w, 0x90, -1, subtitles[i]);  // presentation graphics
  }
  if (withMenu) {
    StreamEntry(w, kMenuPid, true);
    LanguageAttributes(w, 0x91, -1);  // interactive graphics
  }
  if (playlist.dolbyVisionLayer) {
    StreamEntry(w, kDolbyVisionPid, false);
    VideoAttributes(w, {0x24, 6, playlist.video.rate, 2, playlist.video.colourSpace, false});  // 1080p layer
  }
  w.EndLength16(start);
}

void PlayItemEntry(ByteWriter& w, const Playlist& playlist, const PlayItem& item, std::uint32_t duration,
                   bool withMenu) {
  const bool multiAngle = !item.angles.empty();
  const std::uint32_t in = kStartTime + item.from * 45000;
  const std::uint32_t length = item.seconds > 0 ? item.seconds * 45000 : duration;
  std::size_t start = w.BeginLength16();
  w.Text(FiveChars(item.clip));
  w.Text("M2TS");
  w.U16((multiAngle ? 0x10u : 0u) | (item.connection & 0x0F));  // is_multi_angle, connection_condition
  w.U8(0);                                // ref_to_STC_id
  w.U32(in);                              // IN_time
  w.U32(in + length);                     // OUT_time
  w.Zeros(8);                             // UO_mask_table
  w.U8(0);                                // PlayItem_random_access_flag
  w.U8(0);                                // still_mode
  w.U16(0);                               // still_time
  if (multiAngle) {
    w.U8(static_cast<std::uint32_t>(item.angles.size() + 1));
    w.U8(0);  // is_different_audios, is_seamless_angle_change
    for (const std::string& angle : item.angles) {
      w.Text(FiveChars(angle));
      w.Text("M2TS");
      w.U8(0);  // ref_to_STC_id
    }
  }
  StnTable(w, playlist, withMenu);
  w.EndLength16(start);
}

void SubPlayItemEntry(ByteWriter& w, const std::string& clip, std::uint32_t duration, std::uint32_t syncItem = 0) {
  std::size_t start = w.BeginLength16();
  w.Text(FiveChars(clip));
  w.Text("M2TS");
  w.U32(1u << 1);  // connection_condition 1, is_multi_Clip_entries 0
  w.U8(0);         // ref_to_STC_id
  w.U32(kStartTime);
  w.U32(kStartTime + duration);
  w.U16(syncItem);    // sync_PlayItem_id
  w.U32(kStartTime);  // sync_start_PTS_of_PlayItem
  w.EndLength16(start);
}

void SubPathEntry(ByteWriter& w, const std::vector<std::string>& clips,
                  const std::vector<Clip>& known) {
  std::size_t start = w.BeginLength32();
  w.U8(0);
  w.U8(kSubPathTypeMenu);
  w.U16(0);  // is_repeat_SubPath 0
  w.U8(0);
  w.U8(static_cast<std::uint32_t>(clips.size()));
  for (const std::string& clip : clips) SubPlayItemEntry(w, clip, DurationOf(clip, known));
  w.EndLength32(start);
}

// ExtensionData with STN_table_SS (2/1) and the dependent view's SubPath
// (2/2): entry addresses count from the start of ExtensionData.
void StereoExtension(ByteWriter& w, const Playlist& playlist, const std::vector<Clip>& clips) {
  const std::size_t base = w.Size();
  std::size_t length = w.BeginLength32();
  const std::size_t dataStart = w.ReserveU32();
  w.Zeros(3);
  w.U8(2);  // number_of_ext_data_entries
  std::size_t address[2], size[2];
  for (int entry = 0; entry < 2; ++entry) {
    w.U16(2);
    w.U16(static_cast<std::uint32_t>(entry + 1));
    address[entry] = w.ReserveU32();
    size[entry] = w.ReserveU32();
  }
  w.PatchU32(dataStart, static_cast<std::uint32_t>(w.Size() - base));
  // STN_table_SS: for each PlayItem its video's MVC stream on SubPath 0, and
  // no offsets for its subtitles and menus.
  std::size_t blockStart = w.Size();
  w.PatchU32(address[0], static_cast<std::uint32_t>(blockStart - base));
  for (std::size_t i = 0; i < playlist.items.size(); ++i) {
    std::size_t item = w.BeginLength16();
    w.U16(0);  // Fixed_offset_during_PopUp_flag 0
    StreamEntry(w, kDependentVideoPid, true);
    VideoAttributes(w, {0x20, playlist.video.format, playlist.video.rate});  // MVC
    w.U16(0);  // number_of_offset_sequences 0
    for (std::size_t s = 0; s < playlist.subtitleLanguages.size(); ++s) w.U16(0);
    if (!playlist.subPaths.empty()) w.Zeros(4);
    w.EndLength16(item);
  }
  w.PatchU32(size[0], static_cast<std::uint32_t>(w.Size() - blockStart));
  blockStart = w.Size();
  w.PatchU32(address[1], static_cast<std::uint32_t>(blockStart - base));
  std::size_t block = w.BeginLength32();
  w.U16(1);  // number_of_SubPaths
  std::size_t path = w.BeginLength32();
  w.U8(0);
  w.U8(kSubPathTypeDependentView);
  w.U16(0);
  w.U8(0);
  w.U8(static_cast<std::uint32_t>(playlist.dependentView.size()));
  for (std::size_t i = 0; i < playlist.dependentView.size(); ++i) {
    const PlayItem* item = i < playlist.items.size() ? &playlist.items[i] : nullptr;
    const std::uint32_t duration =
        item && item->seconds > 0 ? item->seconds * 45000 : DurationOf(playlist.dependentView[i], clips);
    SubPlayItemEntry(w, playlist.dependentView[i], duration, static_cast<std::uint32_t>(i));
  }
  w.EndLength32(path);
  w.EndLength32(block);
  w.PatchU32(size[1], static_cast<std::uint32_t>(w.Size() - blockStart));
  w.EndLength32(length);
}

void PlayListSection(ByteWriter& w, const Playlist& playlist, const std::vector<Clip>& clips) {
  const bool withMenu = !playlist.subPaths.empty();
  std::size_t start = w.BeginLength32();
  w.Zeros(2);
  w.U16(static_cast<std::uint32_t>(playlist.items.size()));
  w.U16(static_cast<std::uint32_t>(playlist.subPaths.size()));
  for (const PlayItem& item : playlist.items) {
    PlayItemEntry(w, playlist, item, DurationOf(item.clip, clips), withMenu);
  }
  for (const auto& subPath : playlist.subPaths) SubPathEntry(w, subPath, clips);
  w.EndLength32(start);
}

// The playlist's entry marks (chapters) on the first PlayItem, the first at
// its start and each further one a second later; none without PlayItems.
void PlayListMarkSection(ByteWriter& w, const Playlist& playlist) {
  std::size_t start = w.BeginLength32();
  const std::size_t count = playlist.items.empty() ? 0 : std::min<std::size_t>(playlist.chapters, 0xFFFF);
  w.U16(static_cast<std::uint32_t>(count));
  for (std::size_t mark = 0; mark < count; ++mark) {
    w.U8(0);
    w.U8(1);   // mark_type: entry mark
    w.U16(0);  // ref_to_PlayItem_id
    w.U32(kStartTime + static_cast<std::uint32_t>(mark) * 45000);
    w.U16(0xFFFF);  // entry_ES_PID: none
    w.U32(0);       // duration
  }
  w.EndLength32(start);
}

// --- .clpi -------------------------------------------------------------------

void ClipInfoSection(ByteWriter& w, std::uint64_t size) {
  std::size_t start = w.BeginLength32();
  w.Zeros(2);
  w.U8(1);   // Clip_stream_type: AV stream
  w.U8(1);   // application_type: main TS of a movie
  w.U32(0);  // is_ATC_delta 0
  w.U32(kRecordingRate);
  w.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(size / 192, 0xFFFFFFFFu)));
  w.Zeros(128);
  std::size_t typeInfo = w.BeginLength16();  // TS_type_info_block
  w.U8(0x80);
  w.Text("HDMV");
  w.Zeros(25);
  w.EndLength16(typeInfo);
  w.EndLength32(start);
}

void SequenceInfoSection(ByteWriter& w, std::uint32_t duration) {
  std::size_t start = w.BeginLength32();
  w.U8(0);
  w.U8(1);   // number_of_ATC_sequences
  w.U32(0);  // SPN_ATC_start
  w.U8(1);   // number_of_STC_sequences
  w.U8(0);   // offset_STC_id
  w.U16(kPcrPid);
  w.U32(0);  // SPN_STC_start
  w.U32(kStartTime);
  w.U32(kStartTime + duration);
  w.EndLength32(start);
}

void ProgramInfoSection(ByteWriter& w) {
  std::size_t start = w.BeginLength32();
  w.U8(0);
  w.U8(1);        // number_of_program_sequences
  w.U32(0);       // SPN_program_sequence_start
  w.U16(0x0100);  // program_map_PID
  w.U8(2);        // number_of_streams_in_ps
  w.U8(0);
  w.U16(kVideoPid);
  w.U8(21);  // StreamCodingInfo
  w.U8(0x1B);
  w.U8(0x61);
  w.U8(0x30);  // aspect ratio 16:9
  w.Zeros(18);
  w.U16(kAudioPid);
  w.U8(21);
  w.U8(0x81);
  w.U8(0x31);
  w.Text("eng");
  w.Zeros(16);
  w.EndLength32(start);
}

// An EP map with a single entry point: the first packet, at the start time.
void CpiSection(ByteWriter& w) {
  const std::uint64_t pts90k = std::uint64_t{kStartTime} * 2;
  std::size_t start = w.BeginLength32();
  w.U16(1);  // CPI_type: EP_map
  const std::size_t epMap = w.Size();
  w.U8(0);
  w.U8(1);  // number_of_stream_PID_entries
  w.U16(kVideoPid);
  // 10 reserved bits, EP_stream_type 1, number_of_EP_coarse_entries 1, number_of_EP_fine_entries 1
  w.U16(1u << 2);
  w.U32((1u << 18) | 1u);
  const std::size_t streamStartField = w.ReserveU32();
  const std::size_t streamStart = w.Size();
  w.PatchU32(streamStartField, static_cast<std::uint32_t>(streamStart - epMap));
  w.U32(12);  // EP_fine_table_start_address, after itself and one coarse entry
  w.U32(static_cast<std::uint32_t>((pts90k >> 19) & 0x3FFF));  // ref_to_EP_fine_id 0, PTS_EP_coarse
  w.U32(0);                                                    // SPN_EP_coarse
  // is_angle_change_point 1, I_end_position_offset 1, PTS_EP_fine, SPN_EP_fine 0
  w.U32((1u << 31) | (1u << 28) | (static_cast<std::uint32_t>((pts90k >> 9) & 0x7FF) << 17));
  w.EndLength32(start);
}

// --- index.bdmv and MovieObject.bdmv -----------------------------------------

void HdmvObjectRef(ByteWriter& w, bool interactive, std::uint32_t objectId) {
  w.U8(interactive ? 0x40 : 0x00);  // HDMV_Title_playback_type
  w.U8(0);
  w.U16(objectId);
  w.Zeros(4);
}

void PlayPlaylistCommand(ByteWriter& w, std::uint32_t playlist, bool immediate = true) {
  w.U8(0x22);                   // one operand, branch group, play sub-group
  w.U8(immediate ? 0x80 : 0);   // immediate operand (or general register); PlayPL
  w.U16(0);
  w.U32(playlist);
  w.U32(0);
}

void JumpObjectCommand(ByteWriter& w, std::uint32_t object) {
  w.U8(0x21);  // one operand, branch group, jump sub-group
  w.U8(0x80);  // immediate operand; JumpObject
  w.U16(0);
  w.U32(object);
  w.U32(0);
}

void BdjObjectRef(ByteWriter& w) {
  w.U16(0x8000);  // BDJ_Title_playback_type 2 (movie), reserved
  w.Text("00000");
  w.U8(0);
}

std::uint32_t PlaylistId(const std::string& number) {
  std::uint32_t id = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return id;
}

}  // namespace

std::uint32_t ClipDuration(std::uint64_t size) {
  const std::uint64_t ticks =
      size / kRecordingRate * 45000 + size % kRecordingRate * 45000 / kRecordingRate;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(ticks, 45000, 0x7FFFFFFF));
}

std::string MplsBytes(const Playlist& playlist) { return MplsBytes(playlist, {}); }

std::string MplsBytes(const Playlist& playlist, const std::vector<Clip>& clips) {
  ByteWriter w;
  w.Text("MPLS" + (playlist.version + "0000").substr(0, 4));
  const std::size_t playListStart = w.ReserveU32();
  const std::size_t markStart = w.ReserveU32();
  const std::size_t extensionStart = w.ReserveU32();  // ExtensionData_start_address: 0 for none
  w.Zeros(20);
  AppInfoPlayList(w);
  w.PatchU32(playListStart, w.Position());
  PlayListSection(w, playlist, clips);
  w.PatchU32(markStart, w.Position());
  PlayListMarkSection(w, playlist);
  if (!playlist.dependentView.empty()) {
    w.PatchU32(extensionStart, w.Position());
    StereoExtension(w, playlist, clips);
  }
  return w.Take();
}

std::uint32_t ClipDuration(const Clip& clip) {
  return clip.seconds > 0 ? static_cast<std::uint32_t>(std::min<std::uint64_t>(clip.seconds * std::uint64_t{45000}, 0x7FFFFFFF))
                          : ClipDuration(clip.size);
}

std::string ClpiBytes(const Clip& clip) {
  const std::uint32_t duration = ClipDuration(clip);
  ByteWriter w;
  w.Text("HDMV0200");
  const std::size_t sequenceStart = w.ReserveU32();
  const std::size_t programStart = w.ReserveU32();
  const std::size_t cpiStart = w.ReserveU32();
  const std::size_t markStart = w.ReserveU32();
  w.U32(0);  // ExtensionData_start_address: none
  w.Zeros(12);
  ClipInfoSection(w, clip.size);
  w.PatchU32(sequenceStart, w.Position());
  SequenceInfoSection(w, duration);
  w.PatchU32(programStart, w.Position());
  ProgramInfoSection(w);
  w.PatchU32(cpiStart, w.Position());
  CpiSection(w);
  w.PatchU32(markStart, w.Position());
  w.U32(0);  // ClipMark: empty
  return w.Take();
}

// First Playback and Top Menu run movie object 0; title n runs object n - 1,
// which plays the n-th playlist. With a navigation of its own, title n runs
// object n - 1 (or BD-J object 00000), the objects that titles jump through
// follow, and the last object, which plays nothing, is First Playback's and
// the Top Menu's.
std::string IndexBytes(const Disc& disc) {
  ByteWriter w;
  const bool own = !disc.navigation.empty();
  std::size_t jumps = 0;
  for (const auto& title : disc.navigation) jumps += title.throughJump ? 1 : 0;
  const std::uint32_t menuObject = own ? static_cast<std::uint32_t>(disc.navigation.size() + jumps) : 0;
  w.Text("INDX0200");
  const std::size_t indexesStart = w.ReserveU32();
  w.U32(0);  // ExtensionData_start_address: none
  w.Zeros(24);
  std::size_t appInfo = w.BeginLength32();  // AppInfoBDMV
  w.U8(disc.stereoscopic ? 0x20 : 0);  // SS_content_exist_flag
  w.U8(0);                       // video format and frame rate: not given
  w.Text(std::string(32, ' '));  // content provider user data
  w.EndLength32(appInfo);
  w.PatchU32(indexesStart, w.Position());
  std::size_t indexes = w.BeginLength32();
  for (int menu = 0; menu < 2; ++menu) {  // FirstPlayback, TopMenu
    w.U8(0x40);                           // object type HDMV
    w.Zeros(3);
    HdmvObjectRef(w, false, menuObject);
  }
  const std::size_t titles = own ? disc.navigation.size() : disc.playlists.size();
  w.U16(static_cast<std::uint32_t>(titles));
  for (std::size_t i = 0; i < titles; ++i) {
    const bool bdj = own && disc.navigation[i].bdj;
    w.U8(bdj ? 0x80 : 0x40);  // object type BD-J or HDMV, access type 0
    w.Zeros(3);
    if (bdj) BdjObjectRef(w);
    else HdmvObjectRef(w, false, static_cast<std::uint32_t>(i));
  }
  w.EndLength32(indexes);
  return w.Take();
}

std::string MovieObjectBytes(const Disc& disc) {
  ByteWriter w;
  w.Text("MOBJ0200");
  w.U32(0);  // ExtensionData_start_address: none
  w.Zeros(28);
  std::size_t objects = w.BeginLength32();
  w.Zeros(4);
  if (!disc.navigation.empty()) {
    const std::size_t titles = disc.navigation.size();
    std::vector<const Disc::TitleEntry*> jumps;
    for (const auto& title : disc.navigation)
      if (title.throughJump) jumps.push_back(&title);
    w.U16(static_cast<std::uint32_t>(titles + jumps.size() + 1));
    std::size_t jump = 0;
    for (const auto& title : disc.navigation) {
      w.U16(0);
      if (title.bdj) {
        w.U16(0);
      } else if (title.throughJump) {
        w.U16(1);
        JumpObjectCommand(w, static_cast<std::uint32_t>(titles + jump++));
      } else {
        w.U16(1);
        PlayPlaylistCommand(w, PlaylistId(title.playlist), !title.fromRegister);
      }
    }
    for (const auto* title : jumps) {
      w.U16(0);
      w.U16(1);
      PlayPlaylistCommand(w, PlaylistId(title->playlist), !title->fromRegister);
    }
    w.U16(0);  // First Playback's and the Top Menu's object: no commands
    w.U16(0);
    w.EndLength32(objects);
    return w.Take();
  }
  const std::size_t count = std::max<std::size_t>(disc.playlists.size(), 1);
  w.U16(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    w.U16(0);  // resume_intention, menu_call_mask, title_search_mask
    if (i < disc.playlists.size()) {
      w.U16(1);
      PlayPlaylistCommand(w, PlaylistId(disc.playlists[i].number));
    } else {
      w.U16(0);
    }
  }
  w.EndLength32(objects);
  return w.Take();
}

// --- optional folders --------------------------------------------------------

std::string IdBytes() {
  ByteWriter w;
  w.Text("BDID0200");
  w.U32(40);  // data start
  w.U32(0);   // ExtensionData_start_address: none
  w.Zeros(24);
  w.Text("SRVO");              // Organization_ID
  w.Text("SARVO-SAMPLE-ID0");  // Disc_ID
  w.Zeros(44);
  return w.Take();
}

// One mono sound of 48 silent samples.
std::string SoundBytes() {
  constexpr std::uint32_t kFrames = 48;
  ByteWriter w;
  w.Text("BCLK0200");
  const std::size_t dataStart = w.ReserveU32();
  w.U32(0);
  w.Zeros(24);
  std::size_t index = w.BeginLength32();
  w.U8(0);
  w.U8(1);     // number_of_sound_entries
  w.U8(0x11);  // mono, 48 kHz
  w.U8(0x40);  // 16 bits a sample
  w.U32(0);    // sound data offset
  w.U32(kFrames * 2);
  w.EndLength32(index);
  w.PatchU32(dataStart, w.Position());
  w.Zeros(kFrames * 2);
  return w.Take();
}

// A BD-J object with no applications and access to all playlists.
std::string BdjoBytes() {
  ByteWriter w;
  w.Text("BDJO0200");
  std::size_t addresses[4];
  for (std::size_t& a : addresses) a = w.ReserveU32();  // cache, playlists, apps, keys
  w.U32(0);                                             // file access info follows the key table
  w.U32(0);                                             // ExtensionData_start_address: none
  w.Zeros(16);
  std::size_t terminal = w.BeginLength32();
  w.Text("*****");  // default font: none
  w.U8(0x10);       // HAVi configuration 1
  w.Zeros(4);
  w.EndLength32(terminal);
  w.PatchU32(addresses[0], w.Position());
  std::size_t cache = w.BeginLength32();
  w.U16(0);  // number_of_entries
  w.EndLength32(cache);
  w.PatchU32(addresses[1], w.Position());
  std::size_t playlists = w.BeginLength32();
  w.U32(1u << 20);  // no listed playlists, access_to_all_flag
  w.EndLength32(playlists);
  w.PatchU32(addresses[2], w.Position());
  std::size_t apps = w.BeginLength32();
  w.U16(0);  // number_of_applications
  w.EndLength32(apps);
  w.PatchU32(addresses[3], w.Position());
  w.U32(0xFFE00000u);  // key interest table: every key
  w.U16(0);            // file access info: empty path
  return w.Take();
}

// An empty zip archive: only the end-of-central-directory record.
std::string JarBytes() {
  ByteWriter w;
  w.Text(std::string("PK\x05\x06", 4));
  w.Zeros(18);
  return w.Take();
}

std::string MetaBytes() { return DiscTitleBytes("eng", "Sarvo sample disc"); }

namespace {
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else if (c == '>') escaped += "&gt;";
    else escaped += c;
  }
  return escaped;
}
}  // namespace

std::string ChapterNamesBytes(const std::string& language, const std::vector<std::string>& names) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                    "<disclib xmlns=\"urn:BDA:bdmv;disclib\" xmlns:tn=\"urn:BDA:bdmv;tn\">\n"
                    "  <tn:language>" + language + "</tn:language>\n"
                    "  <tn:chapters>\n";
  for (const std::string& name : names) out += "    <tn:name>" + Escaped(name) + "</tn:name>\n";
  return out + "  </tn:chapters>\n</disclib>\n";
}

std::string DiscTitleBytes(const std::string& language, const std::string& name) {
  const std::string escaped = Escaped(name);
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<disclib xmlns=\"urn:BDA:bdmv;disclib\">\n"
         "  <di:discinfo xmlns:di=\"urn:BDA:bdmv;discinfo\">\n"
         "    <di:title>\n"
         "      <di:name>" + escaped + "</di:name>\n"
         "    </di:title>\n"
         "    <di:language>" + language + "</di:language>\n"
         "  </di:discinfo>\n"
         "</disclib>\n";
}

}  // namespace bdgen
