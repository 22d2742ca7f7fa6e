// Sample Blu-ray disc folders for tests and demonstrations.
//
// Writes a BDMV tree whose navigation files (index.bdmv, MovieObject.bdmv,
// .mpls, .clpi) are valid enough for libbluray to list every title, and whose
// stream files hold a cheap, fixed byte pattern instead of video. Any range of a
// stream file can therefore be checked later without keeping a copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bdgen {

// STREAM/<number>.m2ts and CLIPINF/<number>.clpi. Numbers are five letters or
// digits ("00001").
struct Clip {
  std::string number;
  std::uint64_t size = 0;
  std::uint32_t seconds = 0;  // play time in the navigation files; 0: from the size (ClipDuration)
};

// One PlayItem: the clip it plays (the name at PlayItem + 2) and, for a
// multi-angle item, the clips of angles 2, 3, ...
struct PlayItem {
  std::string clip;
  std::vector<std::string> angles;
  // The range of the clip it plays: from `from` seconds after the clip's
  // start, `seconds` long (0: the clip's whole play time), joined to the item
  // before with connection_condition `connection` (1, 5 or 6).
  std::uint32_t from = 0;
  std::uint32_t seconds = 0;
  std::uint32_t connection = 1;
};

// The primary video stream of every PlayItem: H.264 1080p at 23.976 by
// default; HEVC (0x24) carries a dynamic range and colour space.
struct Video {
  std::uint32_t coding = 0x1B;
  std::uint32_t format = 6;  // video_format: 6 1080p, 8 2160p
  std::uint32_t rate = 1;    // frame_rate: 1 23.976
  std::uint32_t dynamicRange = 0;  // HEVC: 0 SDR, 1 HDR10, 2 Dolby Vision
  std::uint32_t colourSpace = 0;   // HEVC: 1 BT.709, 2 BT.2020
  bool hdrPlus = false;            // HEVC: the HDR10+ flag
};

struct Playlist {
  std::string number;                              // PLAYLIST/<number>.mpls, five digits
  std::vector<PlayItem> items;                     // may be empty
  std::vector<std::vector<std::string>> subPaths;  // each SubPath lists SubPlayItem clip numbers
  // The streams of every PlayItem's STN_table besides its H.264 video: an
  // AC-3 audio stream for each audio language (one "eng" when none is given)
  // and a subtitle stream (presentation graphics) for each subtitle language.
  std::vector<std::string> audioLanguages = {};
  std::vector<std::string> subtitleLanguages = {};
  std::size_t chapters = 1;  // entry marks on the first PlayItem (none without PlayItems)
  Video video = {};
  bool dolbyVisionLayer = false;  // a Dolby Vision enhancement layer stream in each STN_table
  // A stereoscopic (3D) playlist: the dependent-view clip of each PlayItem,
  // written as a SubPath of type 8 in the extension data, with an MVC stream
  // in STN_table_SS. Empty: a 2D playlist.
  std::vector<std::string> dependentView = {};
  std::string version = "0200";  // version_number of the file
};

// A playlist may name clips that the disc does not have; Write then makes no
// files for them, which is how a test gets a reference to a missing clip.
struct Disc {
  std::vector<Clip> clips;
  std::vector<Playlist> playlists;
  bool backup = true;  // BDMV/BACKUP with copies of index.bdmv, MovieObject.bdmv, CLIPINF, PLAYLIST
  bool certificate = false;  // <root>/CERTIFICATE/id.bdmv and CERTIFICATE/BACKUP/id.bdmv
  bool auxdata = false;      // BDMV/AUXDATA/sound.bdmv
  bool bdjo = false;         // BDMV/BDJO/00000.bdjo
  bool jar = false;          // BDMV/JAR/00000.jar
  bool meta = false;         // BDMV/META/DL/bdmt_eng.xml
  // BDMV/META/DL/bdmt_<language>.xml with each disc title's name, beside or
  // (for "eng") instead of the sample one.
  struct Title {
    std::string language;  // three letters
    std::string name;
  };
  std::vector<Title> titles = {};
  // index.bdmv's titles. Empty: title n plays the n-th playlist, and First
  // Play and the Top Menu run title 1's object. Otherwise each entry is one
  // title, and First Play and the Top Menu run an object that plays nothing.
  struct TitleEntry {
    std::string playlist;       // the playlist its movie object plays (PlayPL, immediate)
    bool bdj = false;           // a BD-J title instead (BDJO 00000); `playlist` unused
    bool throughJump = false;   // its object jumps to another object that plays it
    bool fromRegister = false;  // the play command takes the number from a register
  };
  std::vector<TitleEntry> navigation = {};
  bool stereoscopic = false;  // index.bdmv's SS_content_exist_flag
  // STREAM/SSIF/<number>.ssif files, of `size` bytes of the clip pattern of
  // SsifPattern(number).
  std::vector<Clip> ssif = {};
  // BDMV/META/TN/tnmt_<language>_<playlist>.xml with a playlist's chapter names.
  struct ChapterNames {
    std::string language;  // three letters
    std::string playlist;  // five digits
    std::vector<std::string> names;
  };
  std::vector<ChapterNames> chapterNames = {};
};

// The name under which an SSIF file's bytes are made (ClipByte): "ssif" and
// the number, so that they differ from the clip's own.
std::string SsifPattern(const std::string& number);

// One file that Write made: its path and size in bytes.
struct WrittenFile {
  std::string path;
  std::uint64_t size = 0;
};

// Writes <root>/BDMV/{index.bdmv, MovieObject.bdmv, PLAYLIST, CLIPINF, STREAM, ...}
// and the optional folders that `disc` asks for; creates root when missing and
// replaces files of the same names. On failure returns false with a message in
// *error (files written so far stay). `written`, when given, receives every
// file in the order of writing.
bool Write(const std::string& root, const Disc& disc, std::string* error = nullptr,
           std::vector<WrittenFile>* written = nullptr);

// The disc of the README's run: four playlists (one with two angles, one that
// repeats a clip, one with a SubPath), six clips of about 118 MB in all, one of
// them above 83,804,160 bytes, and every optional folder.
Disc SampleDisc();

// A disc of the disc's own navigation, 3D and UHD: a 3D film (00010, with the
// dependent view 00002, its SSIF file and chapter names) that Title 1 plays
// through a jump, a 2D copy of it that Title 2 plays, a BD-J Title 3, and a
// UHD HDR10+ film with a Dolby Vision layer that plays one clip over three
// ranges joined seamlessly (00020, Title 4).
Disc NavigationSample();

// Clip bytes are a fixed, cheap function of (clip number, offset): 64-bit words
// mixed from a per-clip seed and the word index, stored little-endian. Two
// clips, or two offsets of one clip, practically never share a run of 8 bytes.
std::uint8_t ClipByte(std::string_view clip, std::uint64_t offset);
void FillClipBytes(std::string_view clip, std::uint64_t offset, std::uint8_t* out,
                   std::size_t count);

// Writes a stream file of `size` bytes of clip `clip`, from clip offset 0.
bool WriteClipFile(const std::string& path, std::string_view clip, std::uint64_t size,
                   std::string* error = nullptr);

// Compares count bytes of the file at path, from fileOffset, with the clip's
// bytes from clipOffset. Returns -1 when all are equal, else the file offset of
// the first difference, or of the file's early end (fileOffset itself when the
// file cannot be opened).
std::int64_t FirstMismatch(const std::string& path, std::uint64_t fileOffset, std::string_view clip,
                           std::uint64_t clipOffset, std::uint64_t count);

// The bytes of single navigation files, for reader unit tests. Names are used
// as five characters: a shorter one is padded with '0' on the left, a longer
// one cut to its first five.
// MplsBytes gives each PlayItem the duration of its clip in `clips` (one second
// for a clip not listed there).
std::string MplsBytes(const Playlist& playlist);
std::string MplsBytes(const Playlist& playlist, const std::vector<Clip>& clips);
std::string ClpiBytes(const Clip& clip);
std::string IndexBytes(const Disc& disc);
std::string MovieObjectBytes(const Disc& disc);

// Play time that the navigation files give a clip of `size` bytes, in 45 kHz
// ticks: the size at 6,000,000 bytes a second, at least one second.
std::uint32_t ClipDuration(std::uint64_t size);
// The play time of a clip: its `seconds` where given, else ClipDuration.
std::uint32_t ClipDuration(const Clip& clip);

// META/DL/bdmt_<language>.xml naming the disc `name` (escaped for XML).
std::string DiscTitleBytes(const std::string& language, const std::string& name);
// META/TN/tnmt_<language>_<playlist>.xml with the chapter names (escaped).
std::string ChapterNamesBytes(const std::string& language, const std::vector<std::string>& names);

}  // namespace bdgen
