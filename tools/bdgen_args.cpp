#include "bdgen_args.h"

#include <algorithm>
#include <limits>

namespace bdgen {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// "NUMBER:REST" into its two parts; false without a colon.
bool SplitPair(const std::string& text, std::string* number, std::string* rest) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  *number = text.substr(0, colon);
  *rest = text.substr(colon + 1);
  return true;
}

bool ParseSize(const std::string& text, std::uint64_t* size) {
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

bool ParseClip(const std::string& value, Disc* disc, std::string* error) {
  Clip clip;
  std::string size, seconds;
  std::uint64_t secondsValue = 0;
  const bool ok = SplitPair(value, &clip.number, &size) &&
                  (!SplitPair(std::string(size), &size, &seconds) ||
                   (ParseSize(seconds, &secondsValue) && secondsValue <= 40'000)) &&
                  ParseSize(size, &clip.size);
  if (!ok) {
    *error = "--clip needs NUMBER:SIZE or NUMBER:SIZE:SECONDS, got \"" + value + "\"";
    return false;
  }
  clip.seconds = static_cast<std::uint32_t>(secondsValue);
  disc->clips.push_back(clip);
  return true;
}

bool ParsePlaylist(const std::string& value, Disc* disc, std::string* error) {
  Playlist playlist;
  std::string items;
  if (!SplitPair(value, &playlist.number, &items)) {
    *error = "--playlist needs NUMBER:ITEM,ITEM..., got \"" + value + "\"";
    return false;
  }
  if (!items.empty()) {
    for (std::string item : Split(items, ',')) {
      // "CLIP*COUNT": the same item COUNT times.
      std::uint64_t count = 1;
      if (const auto star = item.find('*'); star != std::string::npos) {
        if (!ParseSize(item.substr(star + 1), &count) || count == 0 || count > 0xFFFF) {
          *error = "--playlist: a repeat count from 1 to 65535 after \"*\", got \"" + item + "\"";
          return false;
        }
        item.resize(star);
      }
      std::vector<std::string> angles = Split(item, '/');
      for (std::uint64_t i = 0; i < count; ++i) playlist.items.push_back({angles.front(), {angles.begin() + 1, angles.end()}});
    }
  }
  disc->playlists.push_back(playlist);
  return true;
}

// Settings of a playlist given by --streams and --chapters, applied once
// every playlist is known.
struct PlaylistSetting {
  std::string playlist;
  std::string option;
  std::string value;
};

bool ApplySetting(const PlaylistSetting& setting, Disc* disc, std::string* error) {
  auto found = std::find_if(disc->playlists.begin(), disc->playlists.end(),
                            [&](const Playlist& p) { return p.number == setting.playlist; });
  if (found == disc->playlists.end()) {
    *error = setting.option + " names playlist " + setting.playlist + ", which no --playlist gives";
    return false;
  }
  if (setting.option == "--chapters") {
    std::uint64_t chapters = 0;
    if (!ParseSize(setting.value, &chapters) || chapters > 0xFFFF) {
      *error = "--chapters needs PLAYLIST:COUNT, got \"" + setting.value + "\"";
      return false;
    }
    found->chapters = static_cast<std::size_t>(chapters);
    return true;
  }
  // --streams AUDIO,AUDIO/SUBTITLE,SUBTITLE
  const auto slash = setting.value.find('/');
  const std::string audio = setting.value.substr(0, slash);
  const std::string subtitles = slash == std::string::npos ? std::string() : setting.value.substr(slash + 1);
  found->audioLanguages = audio.empty() ? std::vector<std::string>{} : Split(audio, ',');
  found->subtitleLanguages = subtitles.empty() ? std::vector<std::string>{} : Split(subtitles, ',');
  return true;
}

bool ParseTitle(const std::string& value, Disc* disc, std::string* error) {
  Disc::Title title;
  if (!SplitPair(value, &title.language, &title.name)) {
    *error = "--title needs LANGUAGE:NAME, got \"" + value + "\"";
    return false;
  }
  disc->titles.push_back(title);
  return true;
}

// SubPaths wait until every playlist is known.
struct PendingSubPath {
  std::string playlist;
  std::vector<std::string> clips;
};

bool ParseSubPath(const std::string& value, std::vector<PendingSubPath>* pending,
                  std::string* error) {
  PendingSubPath subPath;
  std::string clips;
  if (!SplitPair(value, &subPath.playlist, &clips) || clips.empty()) {
    *error = "--subpath needs PLAYLIST:CLIP,CLIP..., got \"" + value + "\"";
    return false;
  }
  subPath.clips = Split(clips, ',');
  pending->push_back(subPath);
  return true;
}

bool AttachSubPaths(const std::vector<PendingSubPath>& pending, Disc* disc, std::string* error) {
  for (const PendingSubPath& subPath : pending) {
    auto found = std::find_if(disc->playlists.begin(), disc->playlists.end(),
                              [&](const Playlist& p) { return p.number == subPath.playlist; });
    if (found == disc->playlists.end()) {
      *error = "--subpath names playlist " + subPath.playlist + ", which no --playlist gives";
      return false;
    }
    found->subPaths.push_back(subPath.clips);
  }
  return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Command* command, std::string* error) {
  *command = Command{};
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    command->help = true;
    return true;
  }
  if (!args.empty() && (args[0] == "--sample" || args[0] == "--navigation-sample")) {
    if (args.size() != 2) {
      *error = args[0] + " takes exactly one folder";
      return false;
    }
    command->root = args[1];
    command->disc = args[0] == "--sample" ? SampleDisc() : NavigationSample();
    return true;
  }
  std::vector<PendingSubPath> pending;
  std::vector<PlaylistSetting> settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--clip" || arg == "--playlist" || arg == "--subpath" || arg == "--streams" ||
                            arg == "--chapters" || arg == "--title";
    if (takesValue && i + 1 == args.size()) {
      *error = arg + " needs a value";
      return false;
    }
    if (arg == "--clip") {
      if (!ParseClip(args[++i], &command->disc, error)) return false;
    } else if (arg == "--playlist") {
      if (!ParsePlaylist(args[++i], &command->disc, error)) return false;
    } else if (arg == "--subpath") {
      if (!ParseSubPath(args[++i], &pending, error)) return false;
    } else if (arg == "--streams" || arg == "--chapters") {
      PlaylistSetting setting{"", arg, ""};
      if (!SplitPair(args[++i], &setting.playlist, &setting.value)) {
        *error = arg + " needs PLAYLIST:VALUE, got \"" + args[i] + "\"";
        return false;
      }
      settings.push_back(setting);
    } else if (arg == "--title") {
      if (!ParseTitle(args[++i], &command->disc, error)) return false;
    } else if (arg == "--full") {
      Disc& d = command->disc;
      d.certificate = d.auxdata = d.bdjo = d.jar = d.meta = true;
    } else if (arg == "--no-backup") {
      command->disc.backup = false;
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "Unknown option " + arg;
      return false;
    } else if (command->root.empty()) {
      command->root = arg;
    } else {
      *error = "More than one folder given: " + command->root + " and " + arg;
      return false;
    }
  }
  if (command->root.empty()) {
    *error = "No folder given";
    return false;
  }
  for (const PlaylistSetting& setting : settings)
    if (!ApplySetting(setting, &command->disc, error)) return false;
  return AttachSubPaths(pending, &command->disc, error);
}

std::string UsageText() {
  return "Usage:\n"
         "  bdgen --sample <folder>\n"
         "  bdgen --navigation-sample <folder>\n"
         "  bdgen <folder> [--clip NUMBER:SIZE[:SECONDS]]... [--playlist NUMBER:ITEM,ITEM...]...\n"
         "                 [--subpath PLAYLIST:CLIP,CLIP...]... [--streams PLAYLIST:AUDIO,.../SUBTITLE,...]...\n"
         "                 [--chapters PLAYLIST:COUNT]... [--title LANGUAGE:NAME]... [--full] [--no-backup]\n"
         "Writes a Blu-ray folder structure (BDMV) into <folder>.\n"
         "  --sample     the sample disc: 4 playlists, 6 clips, 118 MB, all folders\n"
         "  --navigation-sample  a 3D and UHD disc whose titles name their playlists\n"
         "  --clip       a clip of SIZE bytes (STREAM/NUMBER.m2ts, CLIPINF/NUMBER.clpi) that\n"
         "               plays SECONDS (default: its size at 6,000,000 bytes a second)\n"
         "  --playlist   a playlist; an ITEM is a clip number, \"/NUMBER\" adds an angle\n"
         "               (00002/00003), \"*COUNT\" repeats the item (00004*3000), and\n"
         "               nothing after the colon gives no PlayItems\n"
         "  --subpath    a SubPath of the given playlist, with one SubPlayItem per clip\n"
         "  --streams    the audio languages and, after \"/\", the subtitle languages of the\n"
         "               playlist's streams (default: one English audio stream)\n"
         "  --chapters   the playlist's chapters (default 1)\n"
         "  --title      the disc's title in META/DL/bdmt_LANGUAGE.xml\n"
         "  --full       also CERTIFICATE, AUXDATA, BDJO, JAR and META\n"
         "  --no-backup  no BDMV/BACKUP folder\n";
}

}  // namespace bdgen
