// What a disc holds, as a player sees it: its playlists with their lengths,
// chapters, clips, angles, SubPath and dependent-view clips and streams, its
// titles (index.bdmv) and the playlists their movie objects play, its clips
// with their sizes and users, its SSIF files, the disc's own title, and
// which playlist is the main title (with the reason each other one was
// passed over). Read from a disc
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

// A PlayItem (the same clip from the same IN to the same OUT time) played
// more often than this in one playlist makes the playlist a decoy (menus and
// copy protection loop one short piece). One clip played over several
// different ranges (seamless branching) is no decoy.
inline constexpr std::size_t MainTitleRepeatLimit = 3;
// A playlist shorter than this is passed over while a longer one is there.
inline constexpr std::uint64_t MainTitleShortTicks = 60 * PlaylistClock;
// Candidates this close to the longest one count as equally long when the
// disc's own titles decide between them.
inline constexpr std::uint64_t MainTitleNearTicks = 1 * PlaylistClock;

struct VideoStream {
  std::string coding;        // "AVC", "HEVC", "MPEG-2", "VC-1", "MVC", ...
  std::string format;        // "1080p", "2160p", ...; empty when not given
  std::string rate;          // frame rate: "23.976", ...; empty when not given
  std::string dynamicRange;  // HEVC: "SDR", "HDR10", "HDR10+", "Dolby Vision"; empty otherwise
  std::string colourSpace;   // HEVC: "BT.709", "BT.2020"; empty otherwise or when not given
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

  std::string version;      // the file's version_number: "0200", "0300" (UHD)
  std::uint64_t ticks = 0;  // length, 45 kHz ticks: the sum of the PlayItems'
  std::size_t chapters = 0;  // entry marks
  std::size_t angles = 0;    // the most any PlayItem has; 0 without PlayItems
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
  // The dependent-view clip names as a copy run reads them
  // (DependentViewClipNames): taken with itemClipNames for a 3D copy.
  std::vector<std::string> dependentClipNames;
  // The clips of the stereoscopic dependent view (SubPath type 8, in the
  // extension data or the PlayList), and its MVC video stream (STN_table_SS).
  std::vector<std::string> dependentClips;
  std::vector<VideoStream> stereoVideo;
  // Clips of the PlayItems (or their angles) that BDMV/STREAM does not hold;
  // left empty on a tree without any stream files (navigation files only).
  std::vector<std::string> missingClips;
  // The streams of the longest PlayItem's STN_table (item `streamsItem`, the
  // first of equally long ones), in stream number order: the film's, not
  // those of a logo before it.
  std::size_t streamsItem = 0;
  std::vector<VideoStream> video;
  std::vector<AudioStream> audio;
  std::vector<SubtitleStream> subtitles;
  std::vector<VideoStream> enhancementLayers;  // Dolby Vision enhancement layer video
  // The disc's titles whose movie objects play it (numbers from 1, in
  // order), and whether First Play or the Top Menu does.
  std::vector<unsigned> titles;
  bool firstPlay = false;
  bool topMenu = false;
  // Chapter names from BDMV/META/TN/tnmt_<language>_<number>.xml in the
  // user's language where the disc has it, else English, else the first by
  // name; in mark order, empty without such a file.
  std::vector<std::string> chapterNames;
  std::string chapterNamesLanguage;

  bool main = false;       // the main title
  std::string passedOver;  // why it is not the main title; empty for the main one
  std::string mainReason;  // why it is, for the main one

  // Length in seconds, rounded to the millisecond, as text: "6615.609".
  std::string SecondsText() const;
  std::size_t StreamCount() const { return video.size() + audio.size() + subtitles.size(); }
  bool Stereoscopic() const { return !dependentClips.empty(); }
  // The PlayItems' clips, then the dependent-view clips, each once: what a
  // copy needs for the playlist to play in 3D.
  std::vector<std::string> ClipsWithDependentView() const;
};

struct DiscClip {
  std::string number;                  // "00006"
  std::optional<std::uint64_t> bytes;  // none when BDMV/STREAM has no such file
  std::vector<std::string> playlists;  // playlists whose PlayItems (or angles) play it, by number
  std::vector<std::string> subPathPlaylists;  // playlists whose SubPaths play it, by number
  std::vector<std::string> dependentPlaylists;  // playlists whose dependent view it is, by number
};

// A file of BDMV/STREAM/SSIF: the interleaved base and dependent view of a 3D clip.
struct DiscSsif {
  std::string name;  // as the folder lists it: "00001.ssif"
  std::uint64_t bytes = 0;
};

// What index.bdmv starts: First Play, the Top Menu or a numbered title.
struct DiscTitle {
  unsigned number = 0;                 // 1 for Title 1; 0 for First Play and the Top Menu
  std::string kind;                    // "HDMV" or "BD-J"; "" when the entry is of neither kind
  std::vector<std::string> playlists;  // HDMV: the playlists its movie object plays, by number
  bool fromRegister = false;  // it also plays a playlist named by a register, which is not guessed
};

struct DiscModel {
  std::vector<DiscPlaylist> playlists;  // by number
  std::vector<DiscClip> clips;          // by number: BDMV/STREAM's clips and every clip a playlist names
  std::vector<DiscSsif> ssif;           // BDMV/STREAM/SSIF, by name
  std::optional<std::string> title;     // from BDMV/META/DL/bdmt_<language>.xml
  std::string titleLanguage;            // the <language> of the file the title came from
  bool truncated = false;               // more playlists or clips than the caps

  // From index.bdmv and MovieObject.bdmv; `navigation` says whether they
  // were read, `navigationError` why not.
  bool navigation = false;
  std::string navigationError;
  std::string indexVersion;    // "0200", "0300" (UHD)
  bool stereoscopic = false;   // index.bdmv's 3D flag
  DiscTitle firstPlay;
  DiscTitle topMenu;
  std::vector<DiscTitle> titles;  // Title 1 first
  std::size_t BdjTitleCount() const;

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
// `main`, `mainReason` and `passedOver`. Left out, in this order: playlists
// that cannot be read, play nothing, play a clip that is missing
// (`missingClips`) or have no five-digit name; those that play one PlayItem
// (clip, IN, OUT) more than MainTitleRepeatLimit times; of playlists with the
// same PlayItems all but the one with the most chapters, then streams, then
// one a title plays, then the first; and, while a longer one is there, those shorter than
// MainTitleShortTicks. Of the rest, among those within MainTitleNearTicks of
// the longest, one that a title plays (`titles`) wins, the lowest title
// first; then the longest, then more chapters, more streams, the first.
void ChooseMainTitle(std::vector<DiscPlaylist>& playlists);

// The titles that play each playlist, from the disc's titles.
void MarkTitles(std::vector<DiscPlaylist>& playlists, const DiscModel& navigation);

// The title in one bdmt_<language>.xml: the text of the first <name> inside
// a <title> (in the disc library's namespace, any prefix), with the XML
// entities resolved and the white space at either end removed; none when
// the file has no such name.
std::optional<std::string> TitleFromDiscLibrary(std::string_view xml);

// The chapter names in one META/TN file: the text of every <name> inside a
// <chapters> element (any prefix), entities resolved, white space at either
// end removed; an empty name stays in its place.
std::vector<std::string> ChapterNamesFromTitleInfo(std::string_view xml);

// The META/DL file names ("bdmt_jpn.xml", ...) in the order in which the
// title is looked for: the user's language where there is one, then
// English, then the others by name. Names of another form are left out.
std::vector<std::string> TitleFilesInOrder(std::vector<std::string> names, std::string_view userLanguage);

// A length as "h:mm:ss", rounded to the nearest second.
std::string Clock(std::uint64_t ticks);
// The same cut to the whole second: 59.9993 s is "0:00:59", so that a
// length said to be under a limit never reads as the limit itself.
std::string ClockDown(std::uint64_t ticks);

// An ISO 639-2 code in its bibliographic form ("fra" -> "fre", "deu" ->
// "ger"); a code without a second form as it is.
std::string BibliographicLanguage(std::string_view code);

// "3,000": a count with a comma between thousands.
std::string GroupedNumber(std::uint64_t value);

}  // namespace sv
