// What a disc holds, as a player sees it: its playlists with their lengths,
// chapters, clips, angles, SubPath clips and streams, its clips with their
// sizes and users, the disc's own title, and which playlist is the main
// title (with the reason each other one was passed over). Read from a disc
// folder or a disc image through SourceTree; no part of it needs Qt.
//
// Reading is bounded: a playlist or title file larger than the caps below is
// not read, at most MaxDiscPlaylists playlists and MaxDiscClips clips are
// listed, and a playlist that is cut or damaged is kept with its error
// instead of failing the disc.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/Playlist.h"
#include "disc/SourceTree.h"

namespace sv {

inline constexpr std::uint64_t MaxPlaylistFile = 4 * 1024 * 1024;
inline constexpr std::uint64_t MaxTitleFile = 1024 * 1024;
inline constexpr std::size_t MaxDiscPlaylists = 10'000;
inline constexpr std::size_t MaxDiscClips = 100'000;

// A clip used more often than this in one playlist's PlayItems makes the
// playlist a decoy (menus and copy protection loop one short clip).
inline constexpr std::size_t MainTitleRepeatLimit = 3;
// A playlist shorter than this is passed over while a longer one is there.
inline constexpr std::uint64_t MainTitleShortTicks = 60 * PlaylistClock;

struct VideoStream {
  std::string coding;  // "AVC", "HEVC", "MPEG-2", "VC-1", ...
  std::string format;  // "1080p", "2160p", ...; empty when not given
};

struct AudioStream {
  std::string coding;    // "AC-3", "TrueHD", "DTS-HD MA", "LPCM", ...
  std::string language;  // ISO 639-2 code, three lower-case letters; empty when not given
};

struct SubtitleStream {
  std::string coding;    // "PGS" or "Text"
  std::string language;  // as for audio
};

struct DiscPlaylist {
  std::string number;  // the file's first five characters: "00001"
  std::string file;    // the file name in BDMV/PLAYLIST
  bool readable = false;
  std::string error;   // why it could not be read, when it could not

  std::uint64_t ticks = 0;  // length, 45 kHz ticks: the sum of the PlayItems'
  std::size_t chapters = 0;  // entry marks
  std::size_t angles = 1;
  std::vector<PlayItem> items;       // as read, in playing order
  std::vector<SubPath> subPaths;     // as read
  // Distinct clip numbers, each in the order of its first use: the PlayItems'
  // clips, their angles' clips (angles 2 to n), and the SubPaths' clips.
  std::vector<std::string> clips;
  std::vector<std::string> angleClips;
  std::vector<std::string> subPathClips;
  // The PlayItems' clip names as a copy run reads them (PlaylistClipNames):
  // kept also for a playlist cut short after its last clip name, which is
  // not readable; none when the bytes end before the names.
  std::optional<std::vector<std::string>> itemClipNames;
  // The streams of the first PlayItem's STN_table, in stream number order.
  std::vector<VideoStream> video;
  std::vector<AudioStream> audio;
  std::vector<SubtitleStream> subtitles;

  bool main = false;       // the main title
  std::string passedOver;  // why it is not the main title; empty for the main one
  std::string mainReason;  // why it is, for the main one

  // Length in seconds, rounded to the millisecond, as text: "6615.609".
  std::string SecondsText() const;
  std::size_t StreamCount() const { return video.size() + audio.size() + subtitles.size(); }
};

struct DiscClip {
  std::string number;                  // "00006"
  std::optional<std::uint64_t> bytes;  // none when BDMV/STREAM has no such file
  std::vector<std::string> playlists;  // playlists whose PlayItems (or angles) play it, by number
  std::vector<std::string> subPathPlaylists;  // playlists whose SubPaths play it, by number
};

struct DiscModel {
  std::vector<DiscPlaylist> playlists;  // by number
  std::vector<DiscClip> clips;          // by number: BDMV/STREAM's clips and every clip a playlist names
  std::optional<std::string> title;     // from BDMV/META/DL/bdmt_<language>.xml
  std::string titleLanguage;            // the <language> of the file the title came from
  bool truncated = false;               // more playlists or clips than the caps

  // The main title; none when no playlist plays anything worth choosing.
  const DiscPlaylist* Main() const;
  const DiscPlaylist* FindPlaylist(std::string_view number) const;
  const DiscClip* FindClip(std::string_view number) const;
};

// How a playlist plays a clip (its number, compared without regard to
// case): in a PlayItem, else only as an angle of one, else only in a
// SubPath; none when it does not play it.
enum class ClipUse { PlayItem, Angle, SubPath };
std::optional<ClipUse> ClipUseIn(const DiscPlaylist& playlist, std::string_view clip);

// One playlist from its file's bytes, with its error when they cannot be read.
DiscPlaylist ReadDiscPlaylist(std::string number, std::string_view bytes);

// Reads the disc at `root` (the path given to tree.Open: a disc folder or an
// image). `userLanguage` names the user's language for the title, as an ISO
// 639 code of two or three letters ("de", "ger", "deu"), or is empty.
// A reader that no longer wants the model sets `abandon`: the reading then
// stops after the playlist it is at, and the model it gives is incomplete.
DiscModel ReadDiscModel(const SourceTree& tree, const std::string& root, std::string_view userLanguage,
                        const std::atomic<bool>* abandon = nullptr);

// Chooses the main title among `playlists` and writes every playlist's
// `main`, `mainReason` and `passedOver`: playlists that cannot be read or
// play nothing, that repeat one clip more than MainTitleRepeatLimit times,
// that have the same PlayItems as a playlist before them, and, while a
// longer one is there, those shorter than MainTitleShortTicks are left out;
// of the rest the longest wins, then the one with more chapters, then the
// one with more streams, then the first.
void ChooseMainTitle(std::vector<DiscPlaylist>& playlists);

// The title in one bdmt_<language>.xml: the text of the first <name> inside
// a <title> (in the disc library's namespace, any prefix), with the XML
// entities resolved and the white space at either end removed; none when
// the file has no such name.
std::optional<std::string> TitleFromDiscLibrary(std::string_view xml);

// The META/DL file names ("bdmt_jpn.xml", ...) in the order in which the
// title is looked for: the user's language where there is one, then
// English, then the others by name. Names of another form are left out.
std::vector<std::string> TitleFilesInOrder(std::vector<std::string> names, std::string_view userLanguage);

// A length as "h:mm:ss", rounded to the nearest second.
std::string Clock(std::uint64_t ticks);

// "3,000": a count with a comma between thousands.
std::string GroupedNumber(std::uint64_t value);

}  // namespace sv
