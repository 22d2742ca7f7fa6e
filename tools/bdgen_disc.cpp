#include <algorithm>
// Writing a whole disc folder, and the sample disc.
#include <filesystem>
#include <fstream>
#include <set>

#include "bdgen.h"
#include "bdgen_internal.h"

namespace bdgen {
namespace fs = std::filesystem;

namespace {

class DiscWriter {
 public:
  DiscWriter(std::string* error, std::vector<WrittenFile>* written)
      : error_(error), written_(written) {}

  bool MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
      return Fail("Unable to create folder \"" + folder.string() + "\"");
    return true;
  }

  bool File(const fs::path& path, const std::string& bytes) {
    if (!MakeFolder(path.parent_path())) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return Fail("Unable to create file \"" + path.string() + "\"");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return Fail("Write error in \"" + path.string() + "\"");
    Record(path, bytes.size());
    return true;
  }

  bool Stream(const fs::path& path, const Clip& clip) {
    std::string message;
    if (!WriteClipFile(path.string(), clip.number, clip.size, &message)) return Fail(message);
    Record(path, clip.size);
    return true;
  }

  bool Fail(const std::string& message) {
    if (error_) *error_ = message;
    return false;
  }

 private:
  void Record(const fs::path& path, std::uint64_t size) {
    if (written_) written_->push_back({path.string(), size});
  }

  std::string* error_;
  std::vector<WrittenFile>* written_;
};

bool IsName(const std::string& name, bool digitsOnly) {
  if (name.size() != 5) return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!digit && (digitsOnly || !letter)) return false;
  }
  return true;
}

// Names that would make broken paths or files, and counts that do not fit their fields.
std::string CheckDisc(const Disc& disc) {
  std::set<std::string> clips;
  for (const Clip& clip : disc.clips) {
    if (!IsName(clip.number, false)) return "Invalid clip number \"" + clip.number + "\"";
    if (!clips.insert(clip.number).second) return "Clip " + clip.number + " is given twice";
  }
  std::set<std::string> playlists;
  for (const Playlist& playlist : disc.playlists) {
    if (!IsName(playlist.number, true))
      return "Invalid playlist number \"" + playlist.number + "\"";
    if (!playlists.insert(playlist.number).second) {
      return "Playlist " + playlist.number + " is given twice";
    }
    if (playlist.items.size() > 0xFFFF || playlist.subPaths.size() > 0xFFFF) {
      return "Playlist " + playlist.number + " has too many entries";
    }
    for (const PlayItem& item : playlist.items) {
      if (!IsName(item.clip, false))
        return "Invalid clip number \"" + item.clip + "\" in playlist " + playlist.number;
      if (item.angles.size() > 8) return "Playlist " + playlist.number + " has more than 9 angles";
      for (const std::string& angle : item.angles) {
        if (!IsName(angle, false))
          return "Invalid clip number \"" + angle + "\" in playlist " + playlist.number;
      }
    }
    if (playlist.audioLanguages.size() > 32 || playlist.subtitleLanguages.size() > 32)
      return "Playlist " + playlist.number + " has more than 32 audio or subtitle streams";
    for (const auto& subPath : playlist.subPaths) {
      if (subPath.size() > 0xFF)
        return "Playlist " + playlist.number + " has a SubPath with too many items";
      for (const std::string& clip : subPath) {
        if (!IsName(clip, false))
          return "Invalid clip number \"" + clip + "\" in playlist " + playlist.number;
      }
    }
  }
  for (const Disc::ChapterNames& chapters : disc.chapterNames) {
    const bool letters = chapters.language.size() == 3 &&
                         std::all_of(chapters.language.begin(), chapters.language.end(),
                                     [](char c) { return c >= 'a' && c <= 'z'; });
    if (!letters || !IsName(chapters.playlist, true))
      return "Invalid chapter names file \"" + chapters.language + "_" + chapters.playlist + "\"";
  }
  for (const Disc::Title& title : disc.titles) {
    const bool letters = title.language.size() == 3 &&
                         std::all_of(title.language.begin(), title.language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (!letters) return "Invalid title language \"" + title.language + "\"";
  }
  return {};
}

bool WriteNavigation(DiscWriter& out, const fs::path& folder, const Disc& disc) {
  if (!out.File(folder / "index.bdmv", IndexBytes(disc))) return false;
  if (!out.File(folder / "MovieObject.bdmv", MovieObjectBytes(disc))) return false;
  if (!out.MakeFolder(folder / "PLAYLIST") || !out.MakeFolder(folder / "CLIPINF")) return false;
  for (const Playlist& playlist : disc.playlists) {
    if (!out.File(folder / "PLAYLIST" / (playlist.number + ".mpls"),
                  MplsBytes(playlist, disc.clips))) {
      return false;
    }
  }
  for (const Clip& clip : disc.clips) {
    if (!out.File(folder / "CLIPINF" / (clip.number + ".clpi"), ClpiBytes(clip))) return false;
  }
  return true;
}

bool WriteOptional(DiscWriter& out, const fs::path& root, const Disc& disc) {
  const fs::path bdmv = root / "BDMV";
  if (disc.certificate) {
    if (!out.File(root / "CERTIFICATE" / "id.bdmv", IdBytes())) return false;
    if (!out.File(root / "CERTIFICATE" / "BACKUP" / "id.bdmv", IdBytes())) return false;
  }
  if (disc.auxdata && !out.File(bdmv / "AUXDATA" / "sound.bdmv", SoundBytes())) return false;
  if (disc.bdjo && !out.File(bdmv / "BDJO" / "00000.bdjo", BdjoBytes())) return false;
  if (disc.jar && !out.File(bdmv / "JAR" / "00000.jar", JarBytes())) return false;
  if (disc.meta && !out.File(bdmv / "META" / "DL" / "bdmt_eng.xml", MetaBytes())) return false;
  for (const Disc::ChapterNames& chapters : disc.chapterNames)
    if (!out.File(bdmv / "META" / "TN" / ("tnmt_" + chapters.language + "_" + chapters.playlist + ".xml"),
                  ChapterNamesBytes(chapters.language, chapters.names)))
      return false;
  for (const Disc::ChapterNames& chapters : disc.chapterNames)
    if (!out.File(bdmv / "META" / "TN" / ("tnmt_" + chapters.language + "_" + chapters.playlist + ".xml"),
                  ChapterNamesBytes(chapters.language, chapters.names)))
      return false;
  for (const Disc::Title& title : disc.titles)
    if (!out.File(bdmv / "META" / "DL" / ("bdmt_" + title.language + ".xml"), DiscTitleBytes(title.language, title.name)))
      return false;
  return true;
}

}  // namespace

bool Write(const std::string& root, const Disc& disc, std::string* error,
           std::vector<WrittenFile>* written) {
  DiscWriter out(error, written);
  if (std::string problem = CheckDisc(disc); !problem.empty()) return out.Fail(problem);
  const fs::path bdmv = fs::path(root) / "BDMV";
  if (!WriteNavigation(out, bdmv, disc)) return false;
  if (!out.MakeFolder(bdmv / "STREAM")) return false;
  for (const Clip& clip : disc.clips) {
    if (!out.Stream(bdmv / "STREAM" / (clip.number + ".m2ts"), clip)) return false;
  }
  for (const Clip& file : disc.ssif) {
    if (!out.MakeFolder(bdmv / "STREAM" / "SSIF")) return false;
    if (!out.Stream(bdmv / "STREAM" / "SSIF" / (file.number + ".ssif"), {SsifPattern(file.number), file.size}))
      return false;
  }
  if (disc.backup && !WriteNavigation(out, bdmv / "BACKUP", disc)) return false;
  return WriteOptional(out, fs::path(root), disc);
}

std::string SsifPattern(const std::string& number) { return "ssif" + number; }

Disc NavigationSample() {
  Disc disc;
  disc.clips = {{"00001", 600'000, 5400}, {"00002", 300'000, 5400}, {"00003", 90'000, 15}, {"00100", 900'000, 7000}};
  Playlist film{"00010", {{"00001", {}}}, {}, {"eng", "fra"}, {"fre", "eng", "fra"}, 12};
  film.dependentView = {"00002"};
  Playlist flat{"00011", {{"00001", {}}}, {}, {"eng"}, {}, 1};
  Playlist uhd{"00020",
               {{"00003", {}}, {"00100", {}, 0, 1800}, {"00100", {}, 1800, 1700, 6}, {"00100", {}, 3500, 1900, 6}},
               {},
               {"eng", "jpn"},
               {"eng"},
               3,
               {0x24, 8, 1, 1, 2, true},
               true};
  uhd.version = "0300";
  disc.playlists = {film, flat, uhd};
  disc.navigation = {{"00010", false, true}, {"00011"}, {"", true}, {"00020"}};
  disc.stereoscopic = true;
  disc.ssif = {{"00001", 900'000}};
  disc.chapterNames = {{"eng", "00010", {"Opening", "Middle", "End"}}};
  disc.bdjo = true;
  return disc;
}

Disc SampleDisc() {
  Disc disc;
  disc.clips = {
      {"00000", 3'072'000},   // intro
      {"00001", 92'160'000},  // the feature: above 83,804,160 bytes, so a prepared copy cuts it
      {"00002", 8'601'600},   // angle 1
      {"00003", 8'601'600},   // angle 2
      {"00004", 4'300'800},   // extra, played three times by 00003.mpls
      {"00005", 1'228'800},   // menu graphics on the feature's SubPath
  };
  disc.playlists = {
      {"00000", {{"00000", {}}}, {}},
      {"00001", {{"00001", {}}}, {{"00005"}}},
      {"00002", {{"00002", {"00003"}}, {"00004", {}}}, {}},
      {"00003", {{"00004", {}}, {"00000", {}}, {"00004", {}}, {"00004", {}}}, {}},
  };
  disc.certificate = disc.auxdata = disc.bdjo = disc.jar = disc.meta = true;
  return disc;
}

}  // namespace bdgen
