/*
 * Reads a disc's BDMV folder from a source tree into one DiscModel and picks the playlist that is
 * its main title. ReadDiscModel drives the work: playlists are read first, clips are gathered from
 * the STREAM folder and from what those playlists name, and the navigation files tell which titles
 * play which playlists. Titles and missing clips are then marked on the playlists, and this has to
 * be done before ChooseMainTitle, which judges by both. Chapter names and the disc's title come
 * last, from the XML files under META. A playlist or navigation file that cannot be read leaves an
 * error text in the model, and the reading goes on.
 */
#include "disc/DiscModel.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <set>

#include "disc/IndexTable.h"
#include "disc/MovieObjects.h"
#include "platform/FileSystem.h"

namespace sv {

namespace {

// Folds A to Z only and does not depend on the locale: bytes of 0x80 and above, such as those of
// UTF-8 text, pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

// Only the end of `text` is folded, so `tail` must be given in lower case: "00001.MPLS" ends with
// ".mpls", but no text ends with ".MPLS" here.
bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && LowerText(text.substr(text.size() - tail.size())) == tail;
}

// A whole file of the source of at most `cap` bytes; false with a reason when
// it is larger, cannot be opened or ends before its size.
bool ReadSmallFile(const SourceTree& tree, const std::string& path, std::uint64_t cap, std::string& contents,
                   std::string& error) {
  SourceFile file;
  if (!file.Open(tree, path)) {
    error = "cannot be opened";
    return false;
  }
  const std::int64_t size = file.Size();
  // A negative size has to be caught before the cast, which would turn -1 into the largest 64-bit
  // value. The cap is tested before `contents` grows, so a file's claimed size cannot ask for more
  // memory than `cap`.
  if (size < 0 || static_cast<std::uint64_t>(size) > cap) {
    error = size < 0 ? "size unknown" : "larger than " + GroupedNumber(cap) + " bytes";
    return false;
  }
  contents.assign(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < contents.size()) {
    // Read may give fewer bytes than asked for, so the loop goes on from `done`. An empty file
    // never enters it and succeeds with empty contents. After a failure `contents` still has its
    // full length, with zero bytes where nothing was read, so it is of use only when the result is
    // true.
    const std::int64_t got = file.Read(contents.data() + done, static_cast<std::int64_t>(contents.size() - done));
    if (got <= 0) {
      error = "cannot be read to its end";
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// The entries of a folder of the source; none when it is not there.
std::vector<FolderEntry> ListSourceFolder(const SourceTree& tree, const std::string& folder) {
  std::vector<FolderEntry> entries;
  // A listing that fails may have added some entries already; clearing them makes a failed listing
  // look like an empty folder to the callers.
  if (!tree.ListFolder(folder, entries)) entries.clear();
  return entries;
}

// A language code as stream attributes hold it: three letters, lower case;
// anything else (zero bytes, digits, other bytes) gives an empty text.
std::string LanguageCode(std::string_view stored) {
  if (stored.size() != 3) return {};
  // Folding comes before the range check, so "JPN" is accepted and stored as "jpn".
  std::string code = LowerText(stored);
  for (char c : code)
    if (c < 'a' || c > 'z') return {};
  return code;
}

// Keeps the order of first appearance. The comparison is exact, so names that differ in case both
// stay.
void AddOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// The dynamic range and colour space are looked up for coding type 0x24 alone; for other types
// both texts stay empty.
VideoStream Video(const StreamAttributes& video) {
  VideoStream stream{StreamCodingName(video.codingType), VideoFormatName(video.format), FrameRateName(video.rate), {},
                     {}};
  if (video.codingType == 0x24) {
    stream.dynamicRange = DynamicRangeName(video.dynamicRange, video.hdrPlus);
    stream.colourSpace = ColourSpaceName(video.colourSpace);
  }
  return stream;
}

// Takes `info` by value because its items and sub-paths are moved into the playlist at the end.
void FillFromPlaylist(DiscPlaylist& playlist, PlaylistInfo info) {
  playlist.readable = true;
  playlist.version = info.version;
  playlist.ticks = info.Duration();
  playlist.chapters = info.ChapterCount();
  playlist.angles = info.AngleCount();
  playlist.dependentClips = info.DependentViewClips();
  for (const StreamAttributes& video : info.stereoVideo) playlist.stereoVideo.push_back(Video(video));
  // A clip played fifty times appears once in `clips`; the repeats survive in `items`, where
  // MostRepeatedItem counts them.
  for (const PlayItem& item : info.items) AddOnce(playlist.clips, item.clip);
  for (const PlayItem& item : info.items)
    for (const std::string& clip : item.angleClips) AddOnce(playlist.angleClips, clip);
  for (const SubPath& path : info.subPaths)
    for (const SubPlayItem& item : path.items) {
      AddOnce(playlist.subPathClips, item.clip);
      for (const std::string& clip : item.moreClips) AddOnce(playlist.subPathClips, clip);
    }
  if (!info.items.empty()) {
    // The stream lists describe one PlayItem, the longest, and are not merged over all items;
    // `streamsItem` records which one. The check for an empty list above keeps the index valid.
    playlist.streamsItem = info.LongestItem();
    const StreamTable& streams = info.items[playlist.streamsItem].streams;
    for (const StreamAttributes& video : streams.video) playlist.video.push_back(Video(video));
    for (const StreamAttributes& video : streams.dolbyVision) playlist.enhancementLayers.push_back(Video(video));
    for (const StreamAttributes& audio : streams.audio)
      playlist.audio.push_back({StreamCodingName(audio.codingType), LanguageCode(audio.language)});
    for (const StreamAttributes& subtitle : streams.subtitles)
      playlist.subtitles.push_back({StreamCodingName(subtitle.codingType), LanguageCode(subtitle.language)});
  }
  // The moves must stay last: the clip lists, the stream lists and the counts above are all taken
  // from `info` while it is still whole.
  playlist.items = std::move(info.items);
  playlist.subPaths = std::move(info.subPaths);
}

DiscPlaylist ReadOnePlaylist(const SourceTree& tree, const std::string& folder, const FolderEntry& entry) {
  // Cuts the five characters of ".mpls": "00800.mpls" gives "00800". ReadPlaylists lets through
  // only names longer than five characters, so the subtraction cannot wrap and the number is not
  // empty.
  const std::string number = entry.name.substr(0, entry.name.size() - 5);
  std::string bytes, error;
  DiscPlaylist playlist;
  if (ReadSmallFile(tree, JoinPath(folder, entry.name), MaxPlaylistFile, bytes, error)) {
    playlist = ReadDiscPlaylist(number, bytes);
  } else {
    playlist.number = number;
    playlist.error = error;
  }
  // Replaces the name that ReadDiscPlaylist builds from the number, so that a file called
  // "00001.MPLS" keeps its own spelling.
  playlist.file = entry.name;
  return playlist;
}

// When `abandon` is raised this returns the playlists read so far and gives no sign of it, so the
// caller has to test the flag again.
std::vector<DiscPlaylist> ReadPlaylists(const SourceTree& tree, const std::string& bdmv, bool& truncated,
                                        const std::atomic<bool>* abandon) {
  const std::string folder = JoinPath(bdmv, "PLAYLIST");
  std::vector<FolderEntry> entries = ListSourceFolder(tree, folder);
  std::erase_if(entries, [](const FolderEntry& entry) {
    return entry.isFolder || entry.name.size() <= 5 || !EndsWithNoCase(entry.name, ".mpls");
  });
  // Sorting comes before the cut, so a disc with too many playlists keeps the first by name
  // whatever order the folder was listed in. ListClips and the tie-breaking in ChooseMainTitle
  // rely on this order too.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  if (entries.size() > MaxDiscPlaylists) {
    entries.resize(MaxDiscPlaylists);
    truncated = true;
  }
  std::vector<DiscPlaylist> playlists;
  playlists.reserve(entries.size());
  for (const FolderEntry& entry : entries) {
    // Relaxed order is enough, as the flag is only a request to stop and no other data are read on
    // the strength of it.
    if (abandon && abandon->load(std::memory_order_relaxed)) break;
    playlists.push_back(ReadOnePlaylist(tree, folder, entry));
  }
  return playlists;
}

// BDMV/STREAM's clips, and then every clip a playlist names that is not there.
std::vector<DiscClip> ListClips(const SourceTree& tree, const std::string& bdmv,
                                const std::vector<DiscPlaylist>& playlists, bool& truncated) {
  std::map<std::string, DiscClip> clips;  // by number in lower case
  // The folder goes first so that clips on the disc have their size before the playlists are
  // looked at; what the playlists add afterwards has none.
  for (const FolderEntry& entry : ListSourceFolder(tree, JoinPath(bdmv, "STREAM"))) {
    if (entry.isFolder || !MatchesClipPattern(entry.name)) continue;
    // Tested before the insertion, so `truncated` is set only when a further clip turns up beyond
    // the limit, not when the count just reaches it.
    if (clips.size() >= MaxDiscClips) {
      truncated = true;
      break;
    }
    const std::string number = entry.name.substr(0, entry.name.size() - 5);
    // The key is folded but the number keeps its spelling. Two files whose names differ only in
    // case share one entry, and the later one replaces the earlier.
    clips[LowerText(number)] = DiscClip{number, entry.size, {}, {}, {}};
  }
  // Finds a clip or adds it. Null means that the clip is new and the list is full, and the
  // playlist's use of it is then not recorded; clips already listed are still found. The pointer
  // stays valid because a std::map does not move its elements as it grows.
  const auto use = [&](const std::string& clip) -> DiscClip* {
    const auto found = clips.find(LowerText(clip));
    if (found != clips.end()) return &found->second;
    if (clips.size() >= MaxDiscClips) {
      truncated = true;
      return nullptr;
    }
    // No size (nullopt) marks a clip that is named but was not found in the folder;
    // MarkMissingClips tells the two sorts apart by it.
    return &(clips[LowerText(clip)] = DiscClip{clip, std::nullopt, {}, {}, {}});
  };
  // Playlists come sorted by file name, so those of one number ("00001.mpls",
  // "00001.MPLS") come one after the other: a number already among a clip's
  // users is the last one there. Searching the whole list instead takes
  // seconds on discs of thousands of playlists sharing a few clips.
  const auto addUser = [](std::vector<std::string>& users, const std::string& number) {
    if (users.empty() || users.back() != number) users.push_back(number);
  };
  for (const DiscPlaylist& playlist : playlists) {
    // PlayItem clips and angle clips share one list of users, so a playlist that uses a clip both
    // ways is entered once. Sub-path and dependent-view uses go into lists of their own below.
    for (const auto* list : {&playlist.clips, &playlist.angleClips})
      for (const std::string& clip : *list)
        if (DiscClip* used = use(clip)) addUser(used->playlists, playlist.number);
    for (const std::string& clip : playlist.subPathClips)
      if (DiscClip* used = use(clip)) addUser(used->subPathPlaylists, playlist.number);
    for (const std::string& clip : playlist.dependentClips)
      if (DiscClip* used = use(clip)) addUser(used->dependentPlaylists, playlist.number);
  }
  std::vector<DiscClip> list;
  list.reserve(clips.size());
  for (auto& [key, clip] : clips) list.push_back(std::move(clip));
  // The map was in the order of the folded keys; this sorts by the numbers as spelled, which
  // differs where they hold letters, as capitals come before small ones.
  std::sort(list.begin(), list.end(), [](const DiscClip& a, const DiscClip& b) { return a.number < b.number; });
  return list;
}

// ---- The disc's title ---------------------------------------------------

// ISO 639-1 codes and their ISO 639-2 codes (bibliographic, then terminology
// where it differs), for the languages discs are made in.
struct LanguageCodes {
  const char* two;
  const char* bibliographic;
  const char* terminology;
};

constexpr LanguageCodes Languages[] = {
    {"ar", "ara", "ara"}, {"bg", "bul", "bul"}, {"ca", "cat", "cat"}, {"cs", "cze", "ces"}, {"da", "dan", "dan"},
    {"de", "ger", "deu"}, {"el", "gre", "ell"}, {"en", "eng", "eng"}, {"es", "spa", "spa"}, {"et", "est", "est"},
    {"fa", "per", "fas"}, {"fi", "fin", "fin"}, {"fr", "fre", "fra"}, {"he", "heb", "heb"}, {"hi", "hin", "hin"},
    {"hr", "hrv", "hrv"}, {"hu", "hun", "hun"}, {"id", "ind", "ind"}, {"is", "ice", "isl"}, {"it", "ita", "ita"},
    {"ja", "jpn", "jpn"}, {"ko", "kor", "kor"}, {"lt", "lit", "lit"}, {"lv", "lav", "lav"}, {"ms", "may", "msa"},
    {"nb", "nob", "nob"}, {"nl", "dut", "nld"}, {"nn", "nno", "nno"}, {"no", "nor", "nor"}, {"pl", "pol", "pol"},
    {"pt", "por", "por"}, {"ro", "rum", "ron"}, {"ru", "rus", "rus"}, {"sk", "slo", "slk"}, {"sl", "slv", "slv"},
    {"sr", "srp", "srp"}, {"sv", "swe", "swe"}, {"th", "tha", "tha"}, {"tr", "tur", "tur"}, {"uk", "ukr", "ukr"},
    {"vi", "vie", "vie"}, {"zh", "chi", "zho"},
};

// The three-letter codes that may name the user's language in a file name.
std::set<std::string> CodesOf(std::string_view language) {
  const std::string lower = LowerText(language);
  std::set<std::string> codes;
  // A three-letter code is kept even if the table does not know it, so "fil" gives {"fil"}. "de",
  // "ger" and "deu" all give {"deu", "ger"}. An unknown two-letter code gives an empty set, and
  // then no file counts as being in the user's language.
  if (lower.size() == 3) codes.insert(lower);
  for (const LanguageCodes& known : Languages)
    if (lower == known.two || lower == known.bibliographic || lower == known.terminology) {
      codes.insert(known.bibliographic);
      codes.insert(known.terminology);
    }
  return codes;
}

// "bdmt_jpn.xml" -> "jpn"; empty for a name of another form.
std::string TitleFileLanguage(std::string_view name) {
  const std::string lower = LowerText(name);
  // The form is 5 + 3 + 4 = 12 characters. The length has to be tested first, because compare
  // throws when its start lies beyond the end of the text.
  if (lower.size() != 12 || lower.compare(0, 5, "bdmt_") != 0 || lower.compare(8, 4, ".xml") != 0) return {};
  return LanguageCode(lower.substr(5, 3));
}

// Expects a valid code point; Entity has ruled out surrogates and values above 0x10FFFF. For
// U+00E9 the second branch writes 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The entity at the start of `text` ("&amp;", "&#x41;", ...): its characters,
// and how many bytes it takes; 0 bytes for no entity known here.
std::size_t Entity(std::string_view text, std::string& out) {
  // `text` must begin with '&', as the name is taken from its second byte. The longest numeric
  // forms, "&#x10FFFF;" and "&#1114111;", have their ';' at index 9, so the limit of 10 leaves
  // room for one leading zero.
  const auto end = text.find(';');
  if (end == std::string_view::npos || end > 10) return 0;
  const std::string_view name = text.substr(1, end - 1);
  static constexpr std::pair<std::string_view, char> named[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, c] : named)
    if (name == entity) {
      out.push_back(c);
      return end + 1;
    }
  // What is left must be numeric. For "&#x41;" the name is "#x41", the digits "41" give 4 * 16 + 1
  // = 65, which is 'A', and the result is 6 bytes used.
  if (name.size() < 2 || name[0] != '#') return 0;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  std::uint32_t code = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') digit = Lower(c) - 'a' + 10;
    // Testing `code` before it is multiplied keeps it within 32 bits: the largest value that
    // passes becomes at most 0x10FFFF * 16 + 15. A last digit that goes over the limit is caught
    // after the loop.
    if (digit < 0 || code > 0x10FFFF) return 0;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  // Zero and the surrogates have no character to write, so such an entity is refused and
  // DecodeText leaves its text as it stands.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  AppendUtf8(out, code);
  return end + 1;
}

// Resolves entities in a single pass and trims the result. What an entity yields is not scanned
// again, so "&amp;lt;" becomes "&lt;" and not "<". An '&' that starts no known entity is copied
// like any other character.
std::string DecodeText(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '&') {
      if (const std::size_t used = Entity(text.substr(at), out)) {
        at += used;
        continue;
      }
    }
    out.push_back(text[at++]);
  }
  // Trimming follows decoding, so white space written as an entity, such as "&#32;", is removed
  // from the ends as well. A text of white space alone becomes empty.
  const auto first = out.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(" \t\r\n") - first + 1);
}

// An element's name without its namespace prefix: "di:title" -> "title".
std::string_view LocalName(std::string_view tag) {
  // The tag is cut at its first white space before the colon is looked for; otherwise a colon in
  // an attribute, as in `name xml:lang="en"`, would be taken for the end of the prefix.
  const auto end = tag.find_first_of(" \t\r\n/>");
  tag = tag.substr(0, end);
  const auto colon = tag.rfind(':');
  return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

// ---- The main title -----------------------------------------------------

std::string ItemKey(const PlayItem& item) {
  // The IN and OUT times are part of the key, so two different stretches of one clip count as
  // different items, while the spelling of the clip's name makes no difference.
  return LowerText(item.clip) + ":" + std::to_string(item.inTime) + "-" + std::to_string(item.outTime);
}

// The PlayItem (clip, IN, OUT) that the playlist plays most, by its clip,
// and how often.
std::pair<std::string, std::size_t> MostRepeatedItem(const DiscPlaylist& playlist) {
  std::map<std::string, std::size_t> uses;
  std::pair<std::string, std::size_t> most{"", 0};
  for (const PlayItem& item : playlist.items) {
    const std::size_t count = ++uses[ItemKey(item)];
    // Only a higher count replaces the leader, so among equals the item that got there first
    // stays. For A, B, A the leader goes from (A, 1) to (A, 2). A playlist without items gives an
    // empty name and 0.
    if (count > most.second) most = {item.clip, count};
  }
  return most;
}

// The PlayItems as one text: equal texts, equal items.
std::string ItemsKey(const DiscPlaylist& playlist) {
  // Items are joined in playing order, so the same items in another order give another key. The
  // '/' before each angle and the ';' after each item keep neighbouring parts from running
  // together. Streams, chapters and sub-paths are left out; KeepsThePlace weighs the first two.
  std::string key;
  for (const PlayItem& item : playlist.items) {
    key += ItemKey(item);
    for (const std::string& angle : item.angleClips) {
      key += '/';
      key += LowerText(angle);
    }
    key += ";";
  }
  return key;
}

bool FiveDigits(std::string_view number) {
  return number.size() == 5 && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Longer first, then more chapters, then more streams. Full equals beat each other in neither
// direction, which lets the caller keep the earlier one.
bool Beats(const DiscPlaylist& a, const DiscPlaylist& b) {
  if (a.ticks != b.ticks) return a.ticks > b.ticks;
  if (a.chapters != b.chapters) return a.chapters > b.chapters;
  return a.StreamCount() > b.StreamCount();
}

// Of playlists with the same items: more chapters, then more streams, then
// one that a title plays (the lowest title first).
bool KeepsThePlace(const DiscPlaylist& a, const DiscPlaylist& b) {
  // Length is not compared, since equal items play equally long. A full tie gives false, so the
  // playlist that came first keeps its place. The last line reads front() only when `a` has a
  // title, and by then `b` has one too.
  if (a.chapters != b.chapters) return a.chapters > b.chapters;
  if (a.StreamCount() != b.StreamCount()) return a.StreamCount() > b.StreamCount();
  if (a.titles.empty() != b.titles.empty()) return !a.titles.empty();
  return !a.titles.empty() && a.titles.front() < b.titles.front();
}

std::string TitleName(unsigned number) { return "Title " + std::to_string(number); }

std::string TwoDigits(std::uint64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(value % 100));
  return text;
}

}  // namespace

std::string Clock(std::uint64_t ticks) {
  // Adding half a second's ticks rounds to the nearest second: 59.6 seconds read "0:01:00" here
  // and "0:00:59" from ClockDown. Hours are not padded.
  const std::uint64_t seconds = (ticks + PlaylistClock / 2) / PlaylistClock;
  return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

std::string GroupedNumber(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so an inserted comma does not shift the positions still to come:
  // "1234567" becomes "1234,567" and then "1,234,567". Three digits or fewer stay as they are.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

std::string DiscPlaylist::SecondsText() const {
  // Rounds to the nearest millisecond. The fraction is padded to three digits, so 5007
  // milliseconds read "5.007" and not "5.7".
  const std::uint64_t milliseconds = (ticks * 1000 + PlaylistClock / 2) / PlaylistClock;
  const std::string fraction = std::to_string(milliseconds % 1000);
  return std::to_string(milliseconds / 1000) + "." + std::string(3 - fraction.size(), '0') + fraction;
}

DiscPlaylist ReadDiscPlaylist(std::string number, std::string_view bytes) {
  DiscPlaylist playlist;
  playlist.number = std::move(number);
  playlist.file = playlist.number + ".mpls";
  try {
    FillFromPlaylist(playlist, ReadPlaylist(bytes));
  } catch (const ReadOverrun&) {
    // A fresh record takes the place of the old one, so nothing filled in before the overrun is
    // left beside the error.
    DiscPlaylist unread;
    unread.number = playlist.number;
    unread.file = playlist.file;
    unread.error = "cut short or damaged";
    playlist = std::move(unread);
  }
  // Both lists of names are taken from the raw bytes outside the try block, so a playlist that
  // overran gets them as well.
  playlist.itemClipNames = ReadPlaylistClipNames(bytes);
  playlist.dependentClipNames = DependentViewClipNames(bytes);
  return playlist;
}

// Tells the strongest use a playlist makes of a clip: a PlayItem counts before an angle, and an
// angle before a sub-path. Dependent-view clips are not looked at, so a clip used only as one
// gives nullopt.
std::optional<ClipUse> ClipUseIn(const DiscPlaylist& playlist, std::string_view clip) {
  const auto named = [&](std::string_view name) {
    // The lengths have to match first, because this form of std::equal reads as many characters
    // from `clip` as `name` has.
    return name.size() == clip.size() &&
           std::equal(name.begin(), name.end(), clip.begin(), [](char a, char b) { return Lower(a) == Lower(b); });
  };
  if (std::any_of(playlist.items.begin(), playlist.items.end(), [&](const PlayItem& item) { return named(item.clip); }))
    return ClipUse::PlayItem;
  if (std::any_of(playlist.angleClips.begin(), playlist.angleClips.end(), named)) return ClipUse::Angle;
  if (std::any_of(playlist.subPathClips.begin(), playlist.subPathClips.end(), named)) return ClipUse::SubPath;
  return std::nullopt;
}

// Null until ChooseMainTitle has run, and afterwards too when it passed every playlist over. The
// pointer leads into `playlists` and holds only as long as that vector is not changed.
const DiscPlaylist* DiscModel::Main() const {
  for (const DiscPlaylist& playlist : playlists)
    if (playlist.main) return &playlist;
  return nullptr;
}

// Matches the exact spelling, unlike FindClip, which ignores case. Where several files share a
// number, the first in the list is returned.
const DiscPlaylist* DiscModel::FindPlaylist(std::string_view number) const {
  for (const DiscPlaylist& playlist : playlists)
    if (playlist.number == number) return &playlist;
  return nullptr;
}

const DiscClip* DiscModel::FindClip(std::string_view number) const {
  const std::string lower = LowerText(number);
  for (const DiscClip& clip : clips)
    if (LowerText(clip.number) == lower) return &clip;
  return nullptr;
}

namespace {

// Walks the elements of `xml` and hands `take` the text of each <element>
// inside a <container> (local names); stops when `take` returns false or the
// text ends inside a tag.
template <typename Take>
void ElementTexts(std::string_view xml, std::string_view container, std::string_view element, Take take) {
  // Counts the open containers, so that containers inside each other are followed correctly and an
  // element outside them all is ignored.
  int depth = 0;
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
    const std::string_view rest = xml.substr(at);
    // Comments, declarations and CDATA sections are skipped whole.
    std::string_view closer = ">";
    // Each kind of markup is searched for its own end, since a comment or CDATA section may hold a
    // '>' that does not close it, as in "<!-- a > b -->".
    if (rest.starts_with("<!--")) closer = "-->";
    else if (rest.starts_with("<![CDATA[")) closer = "]]>";
    else if (rest.starts_with("<?")) closer = "?>";
    const auto end = xml.find(closer, at + 1);
    if (end == std::string_view::npos) return;
    const std::string_view tag = xml.substr(at + 1, end - at - 1);
    // Moved past the tag before any of the `continue`s below, so each round of the loop gets
    // further into the text.
    at = end + closer.size();
    if (closer != ">" || tag.starts_with("!")) continue;
    const bool closing = tag.starts_with("/");
    const bool empty = tag.ends_with("/");
    const std::string_view name = LocalName(closing ? tag.substr(1) : tag);
    // A closing tag without an opening one leaves the depth at 0, and an empty container such as
    // <title/> changes nothing, as no closing tag will follow it.
    if (name == container && !empty) depth += closing ? (depth > 0 ? -1 : 0) : 1;
    if (name != element || closing || depth == 0) continue;
    // An empty element is handed on as an empty text instead of being skipped, so a caller that
    // counts elements keeps its positions.
    if (empty) {
      if (!take(std::string())) return;
      continue;
    }
    // The text ends at the next markup of any kind. `at` stays where it is, so the loop looks at
    // that markup next.
    const auto textEnd = xml.find('<', at);
    if (textEnd == std::string_view::npos) return;
    if (!take(DecodeText(xml.substr(at, textEnd - at)))) return;
  }
}

}  // namespace

// Takes the first name that is not empty: returning true asks ElementTexts for the next one, false
// ends the walk.
std::optional<std::string> TitleFromDiscLibrary(std::string_view xml) {
  std::optional<std::string> title;
  ElementTexts(xml, "title", "name", [&](std::string text) {
    if (text.empty()) return true;
    title = std::move(text);
    return false;
  });
  return title;
}

std::vector<std::string> ChapterNamesFromTitleInfo(std::string_view xml) {
  std::vector<std::string> names;
  ElementTexts(xml, "chapters", "name", [&](std::string text) {
    // Empty names are kept, as a name belongs to a chapter by its position in the list: dropping
    // the second would give its place to the third.
    names.push_back(std::move(text));
    return names.size() < 0xFFFF;  // no more than a playlist has marks
  });
  return names;
}

std::vector<std::string> TitleFilesInOrder(std::vector<std::string> names, std::string_view userLanguage) {
  std::erase_if(names, [](const std::string& name) { return TitleFileLanguage(name).empty(); });
  // Sorting by name first and then stably by rank keeps names of one rank in alphabetical order,
  // whatever order they came in. For the user language "de", the files for eng, fra and deu come
  // out as deu, eng, fra.
  std::sort(names.begin(), names.end());
  const std::set<std::string> user = CodesOf(userLanguage);
  const auto rank = [&](const std::string& name) {
    const std::string language = TitleFileLanguage(name);
    return user.count(language) ? 0 : language == "eng" ? 1 : 2;
  };
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return names;
}

// Works in stages: unfit playlists drop out, then copies of the same items, then short ones, and
// the best of the rest becomes the main title. The others get the reason in `passedOver`. `titles`
// and `missingClips` must be filled in beforehand. Earlier results are cleared first, so it can be
// run again on the same list. The stages hold pointers into `playlists`, which must not grow or
// shrink meanwhile.
void ChooseMainTitle(std::vector<DiscPlaylist>& playlists) {
  std::vector<DiscPlaylist*> playable;
  for (DiscPlaylist& playlist : playlists) {
    playlist.main = false;
    playlist.mainReason.clear();
    playlist.passedOver.clear();
    // The first reason that applies is the one given, so an unreadable playlist is not reported as
    // playing nothing.
    if (!playlist.readable) {
      playlist.passedOver = "cannot be read: " + playlist.error;
    } else if (playlist.items.empty() || playlist.ticks == 0) {
      playlist.passedOver = "plays nothing";
    } else if (!playlist.missingClips.empty()) {
      playlist.passedOver = (playlist.missingClips.size() == 1 ? "clip " : "clips ") + Listed(playlist.missingClips) +
                            (playlist.missingClips.size() == 1 ? " is" : " are") + " not on the disc";
    } else if (!FiveDigits(playlist.number)) {
      playlist.passedOver = "no player plays it: " + playlist.file + " is not a five-digit name";
    } else {
      const auto [clip, count] = MostRepeatedItem(playlist);
      // A playlist that repeats an item exactly MainTitleRepeatLimit times still passes; only more
      // than that rules it out.
      if (count > MainTitleRepeatLimit)
        playlist.passedOver = "repeats " + clip + " " + GroupedNumber(count) + " times";
      else
        playable.push_back(&playlist);
    }
  }

  // Of playlists with the same items the one with more chapters, then more
  // streams, then one a title plays, then the first keeps the place.
  std::unordered_map<std::string, DiscPlaylist*> keeper;  // the items' key -> the playlist kept for them
  // Points at the map's entry and not at the playlist in it, because a later playlist may still
  // take the place over. The loop below runs once all places are settled: if B has the items of A
  // but more chapters, A is reported as the same as B.
  std::vector<DiscPlaylist**> keptFor;                   // each playable playlist's entry in it
  keptFor.reserve(playable.size());
  for (DiscPlaylist* playlist : playable) {
    DiscPlaylist*& kept = keeper[ItemsKey(*playlist)];
    if (!kept || KeepsThePlace(*playlist, *kept)) kept = playlist;
    keptFor.push_back(&kept);  // references into an unordered_map stay valid as it grows
  }
  std::vector<DiscPlaylist*> candidates;
  for (std::size_t i = 0; i < playable.size(); ++i) {
    DiscPlaylist* playlist = playable[i];
    DiscPlaylist* kept = *keptFor[i];
    if (kept == playlist) candidates.push_back(playlist);
    else playlist->passedOver = "same items as " + kept->number;
  }

  // Short playlists are dropped only when a long one is left, so a disc that holds nothing but
  // short ones still gets a main title.
  const bool anyLong = std::any_of(candidates.begin(), candidates.end(),
                                   [](const DiscPlaylist* p) { return p->ticks >= MainTitleShortTicks; });
  if (anyLong)
    std::erase_if(candidates, [](DiscPlaylist* playlist) {
      if (playlist->ticks >= MainTitleShortTicks) return false;
      playlist->passedOver = "only " + ClockDown(playlist->ticks) + " long";
      return true;
    });
  // With no candidate left, no playlist is marked as main.
  if (candidates.empty()) return;

  // Among those within a second of the longest, the disc's own choice goes
  // first: a playlist that a title plays, the lowest title first.
  std::uint64_t longest = 0;
  for (const DiscPlaylist* playlist : candidates) longest = std::max(longest, playlist->ticks);
  // Written as a sum because the ticks are unsigned: `longest - MainTitleNearTicks` would wrap
  // round when the longest playlist is shorter than that margin.
  const auto near = [&](const DiscPlaylist& p) { return p.ticks + MainTitleNearTicks >= longest; };
  const auto played = [&](const DiscPlaylist& p) { return near(p) && !p.titles.empty(); };
  // A playlist gains from its titles only when it is near the longest. If the longest runs 7200
  // seconds and no title plays it, one of 7199.5 seconds that Title 1 plays goes first, but one of
  // 7198 seconds does not. Nearness is measured against the longest and not between `a` and `b`,
  // which keeps the order consistent for min_element.
  const auto before = [&](const DiscPlaylist* a, const DiscPlaylist* b) {
    if (played(*a) != played(*b)) return played(*a);
    if (played(*a) && a->titles.front() != b->titles.front()) return a->titles.front() < b->titles.front();
    return Beats(*a, *b);
  };
  // The first of the best stays first: playlists are in number order.
  DiscPlaylist* best = *std::min_element(candidates.begin(), candidates.end(), before);
  best->main = true;
  const std::string left = candidates.size() == 1
                               ? "the only playlist"
                               : "the longest of the " + std::to_string(candidates.size()) + " playlists";
  const std::string afterDecoys =
      " left after the decoys and short ones (of " + std::to_string(playlists.size()) + ")";
  // True when the winner is played by a title and at least one other candidate is near the
  // longest, even if the winner is itself the longest. If it stands alone, its length settled the
  // matter and the reason says so.
  const bool decided = played(*best) && std::count_if(candidates.begin(), candidates.end(),
                                                      [&](const DiscPlaylist* p) { return near(*p); }) > 1;
  if (decided)
    best->mainReason = "played by " + TitleName(best->titles.front()) + ", within 1 s of " + left + afterDecoys;
  else
    best->mainReason = left + afterDecoys;

  for (DiscPlaylist* playlist : candidates) {
    if (playlist == best) continue;
    const std::string& winner = best->number;
    // The reasons follow the order in which the winner was chosen. What gets past this branch with
    // another length is surely shorter than the winner: either the winner is the longest, or it is
    // near the longest and this one is not. The remaining branches go through the comparisons of
    // Beats in turn.
    if (decided && near(*playlist)) {
      playlist->passedOver =
          played(*playlist)
              ? "within 1 s of " + winner + ", which " + TitleName(best->titles.front()) + " plays before " +
                    TitleName(playlist->titles.front())
              : "within 1 s of " + winner + ", which " + TitleName(best->titles.front()) + " plays";
    } else if (playlist->ticks != best->ticks) {
      playlist->passedOver = "shorter than " + winner;
    } else if (playlist->chapters != best->chapters) {
      playlist->passedOver = "as long as " + winner + ", fewer chapters";
    } else if (playlist->StreamCount() != best->StreamCount()) {
      playlist->passedOver = "as long as " + winner + " with as many chapters, fewer streams";
    } else {
      playlist->passedOver = "as long as " + winner + " with as many chapters and streams, later in order";
    }
  }
}

// ReadDiscModel passes the playlists of the same model that it passes as `navigation`. That works
// because only playlists are written here, and only `titles`, `firstPlay` and `topMenu` are read.
void MarkTitles(std::vector<DiscPlaylist>& playlists, const DiscModel& navigation) {
  // Each playlist number's titles, in title order, each once: looked up per
  // playlist, as a disc of thousands of titles and playlists needs.
  std::unordered_map<std::string, std::vector<std::size_t>> titlesOf;  // by index into navigation.titles
  for (std::size_t i = 0; i < navigation.titles.size(); ++i)
    for (const std::string& number : navigation.titles[i].playlists) {
      std::vector<std::size_t>& titles = titlesOf[number];
      // Titles are visited in rising order, so a look at the last index is enough to keep a title
      // that plays one playlist twice from being entered twice.
      if (titles.empty() || titles.back() != i) titles.push_back(i);
    }
  const auto plays = [](const DiscTitle& title, const std::string& number) {
    return std::find(title.playlists.begin(), title.playlists.end(), number) != title.playlists.end();
  };
  for (DiscPlaylist& playlist : playlists) {
    const auto found = titlesOf.find(playlist.number);
    playlist.titles.clear();
    if (found != titlesOf.end())
      for (const std::size_t i : found->second) playlist.titles.push_back(navigation.titles[i].number);
    // First play and the top menu only set flags and do not enter `titles`, so they give a
    // playlist no advantage in the choice of the main title.
    playlist.firstPlay = plays(navigation.firstPlay, playlist.number);
    playlist.topMenu = plays(navigation.topMenu, playlist.number);
  }
}

namespace {

// Gives the number the form of a playlist's file name, so that MarkTitles can compare the two as
// texts: 1 becomes "00001". Larger numbers are not cut: 100000 keeps its six digits.
std::string PlaylistNumber(std::uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(number));
  return text;
}

DiscTitle TitleOf(const TitleObject& object, unsigned number, const std::vector<MovieObject>& objects) {
  DiscTitle title;
  title.number = number;
  if (object.kind == TitleObject::Kind::BdJ) title.kind = "BD-J";
  // Only an HDMV title has its playlists looked up, starting from the movie object it names; a
  // BD-J title keeps just its number and kind.
  if (object.kind != TitleObject::Kind::Hdmv) return title;
  title.kind = "HDMV";
  const PlayedPlaylists played = PlaylistsPlayedBy(objects, object.movieObject);
  for (std::uint32_t playlist : played.playlists) title.playlists.push_back(PlaylistNumber(playlist));
  title.fromRegister = played.fromRegister;
  return title;
}

// index.bdmv and MovieObject.bdmv into `model`; a disc without them, or with
// one that cannot be read, keeps `navigation` false and says why.
void ReadNavigation(const SourceTree& tree, const std::string& bdmv, DiscModel& model) {
  std::string index, objects, error;
  if (!ReadSmallFile(tree, JoinPath(bdmv, "index.bdmv"), MaxTitleFile, index, error)) {
    model.navigationError = "index.bdmv " + error;
    return;
  }
  IndexTable table;
  try {
    table = ReadIndexTable(index);
  } catch (const ReadOverrun&) {
    model.navigationError = "index.bdmv cut short or damaged";
    return;
  }
  // Stored before MovieObject.bdmv is read, so the index's own facts remain when that file fails.
  model.indexVersion = table.version;
  model.stereoscopic = table.stereoscopic;
  std::vector<MovieObject> movieObjects;
  if (!ReadSmallFile(tree, JoinPath(bdmv, "MovieObject.bdmv"), MaxTitleFile, objects, error)) {
    model.navigationError = "MovieObject.bdmv " + error;
  } else {
    try {
      movieObjects = ReadMovieObjects(objects);
    } catch (const ReadOverrun&) {
      model.navigationError = "MovieObject.bdmv cut short or damaged";
    }
  }
  // True only when both files were read. The titles are still listed below when just
  // MovieObject.bdmv failed, as their numbers and kinds come from the index.
  model.navigation = model.navigationError.empty();
  model.firstPlay = TitleOf(table.firstPlay, 0, movieObjects);
  model.topMenu = TitleOf(table.topMenu, 0, movieObjects);
  // Titles count from 1, so the first entry of the table is Title 1; the number 0 is used above
  // for first play and the top menu.
  for (std::size_t i = 0; i < table.titles.size(); ++i)
    model.titles.push_back(TitleOf(table.titles[i], static_cast<unsigned>(i + 1), movieObjects));
}

// The PlayItems' clips (and their angles') that the STREAM folder does not
// hold, when it holds any clip at all.
void MarkMissingClips(std::vector<DiscPlaylist>& playlists, const std::vector<DiscClip>& clips) {
  // Without this check, a source that has playlists but no clips would have every clip marked
  // missing, and ChooseMainTitle would then pass over each playlist that plays something.
  if (std::none_of(clips.begin(), clips.end(), [](const DiscClip& clip) { return clip.bytes.has_value(); })) return;
  std::set<std::string> present;
  for (const DiscClip& clip : clips)
    if (clip.bytes) present.insert(LowerText(clip.number));
  for (DiscPlaylist& playlist : playlists)
    for (const auto* list : {&playlist.clips, &playlist.angleClips})
      for (const std::string& clip : *list)
        if (!present.count(LowerText(clip))) AddOnce(playlist.missingClips, clip);
}

// "tnmt_jpn_00001.xml" -> {"jpn", "00001"}; empty texts for another form.
std::pair<std::string, std::string> ChapterFileOf(std::string_view name) {
  const std::string lower = LowerText(name);
  // The form is 5 + 3 + 1 + 5 + 4 = 18 characters, with the language at 5, the '_' at 8, the
  // number at 9 and ".xml" at 14. Testing the length first keeps these positions inside the text.
  if (lower.size() != 18 || lower.compare(0, 5, "tnmt_") != 0 || lower[8] != '_' ||
      lower.compare(14, 4, ".xml") != 0)
    return {};
  const std::string language = LanguageCode(lower.substr(5, 3));
  const std::string number = lower.substr(9, 5);
  if (language.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return {language, number};
}

void ReadChapterNames(const SourceTree& tree, const std::string& bdmv, std::string_view userLanguage,
                      std::vector<DiscPlaylist>& playlists) {
  const std::string folder = JoinPath(JoinPath(bdmv, "META"), "TN");
  std::vector<FolderEntry> entries = ListSourceFolder(tree, folder);
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  const std::set<std::string> user = CodesOf(userLanguage);
  const auto rank = [&](const std::string& language) { return user.count(language) ? 0 : language == "eng" ? 1 : 2; };
  std::map<std::string, std::pair<int, std::string>> best;  // playlist -> rank and file name
  for (const FolderEntry& entry : entries) {
    if (entry.isFolder) continue;
    const auto [language, number] = ChapterFileOf(entry.name);
    if (language.empty()) continue;
    const auto found = best.find(number);
    // Only a better rank replaces a file, so among equals the first by name stays. For a user of
    // "fr", the English file of a playlist gives way to the French one, and an Italian one after
    // it changes nothing.
    if (found == best.end() || rank(language) < found->second.first) best[number] = {rank(language), entry.name};
  }
  for (DiscPlaylist& playlist : playlists) {
    const auto found = best.find(playlist.number);
    if (found == best.end()) continue;
    std::string xml, error;
    // Only the best-ranked file of a playlist is tried; when it cannot be read, the playlist goes
    // without chapter names from here.
    if (!ReadSmallFile(tree, JoinPath(folder, found->second.second), MaxTitleFile, xml, error)) continue;
    playlist.chapterNames = ChapterNamesFromTitleInfo(xml);
    playlist.chapterNamesLanguage = ChapterFileOf(found->second.second).first;
  }
}

std::vector<DiscSsif> ListSsif(const SourceTree& tree, const std::string& bdmv, bool& truncated) {
  std::vector<DiscSsif> files;
  for (const FolderEntry& entry : ListSourceFolder(tree, JoinPath(JoinPath(bdmv, "STREAM"), "SSIF"))) {
    if (entry.isFolder || !EndsWithNoCase(entry.name, ".ssif")) continue;
    // The limit applies in the order of the listing, before the sort, so it is the folder's order
    // that decides which files are kept. `truncated` is only ever set, never cleared, so one flag
    // can serve the playlists, the clips and these files.
    if (files.size() >= MaxDiscClips) {
      truncated = true;
      break;
    }
    files.push_back({entry.name, entry.size});
  }
  std::sort(files.begin(), files.end(), [](const DiscSsif& a, const DiscSsif& b) { return a.name < b.name; });
  return files;
}

}  // namespace

std::vector<std::string> DiscPlaylist::ClipsWithDependentView() const {
  // The PlayItems' clips come first in playing order, followed by the dependent-view clips that
  // are not among them already.
  std::vector<std::string> all = clips;
  for (const std::string& clip : dependentClips) AddOnce(all, clip);
  return all;
}

std::size_t DiscModel::BdjTitleCount() const {
  return static_cast<std::size_t>(
      std::count_if(titles.begin(), titles.end(), [](const DiscTitle& entry) { return entry.kind == "BD-J"; }));
}

std::string ClockDown(std::uint64_t ticks) {
  // Rounds down, so that a playlist just under the limit for short ones is not shown with the full
  // length of that limit.
  const std::uint64_t seconds = ticks / PlaylistClock;
  return std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

std::string BibliographicLanguage(std::string_view code) {
  const std::string lower = LowerText(code);
  for (const LanguageCodes& known : Languages)
    if (lower == known.terminology) return known.bibliographic;
  return lower;
}

DiscModel ReadDiscModel(const SourceTree& tree, const std::string& root, std::string_view userLanguage,
                        const std::atomic<bool>* abandon) {
  DiscModel model;
  const std::string bdmv = JoinPath(root, "BDMV");
  model.playlists = ReadPlaylists(tree, bdmv, model.truncated, abandon);
  // An abandoned read returns here with the playlists read so far and nothing else, before clips
  // or titles are worked out from an incomplete list.
  if (abandon && abandon->load(std::memory_order_relaxed)) return model;
  model.clips = ListClips(tree, bdmv, model.playlists, model.truncated);
  model.ssif = ListSsif(tree, bdmv, model.truncated);
  ReadNavigation(tree, bdmv, model);
  // Needs the titles from ReadNavigation. When the navigation could not be read there are none,
  // and the main title is then chosen by length, chapters and streams.
  MarkTitles(model.playlists, model);
  MarkMissingClips(model.playlists, model.clips);
  ChooseMainTitle(model.playlists);

  ReadChapterNames(tree, bdmv, userLanguage, model.playlists);

  const std::string titleFolder = JoinPath(JoinPath(bdmv, "META"), "DL");
  std::vector<std::string> names;
  for (const FolderEntry& entry : ListSourceFolder(tree, titleFolder))
    if (!entry.isFolder) names.push_back(entry.name);
  // The files are tried in order of preference until one gives a title; one that cannot be read,
  // or that holds no name with text in it, passes the turn to the next. `titleLanguage` therefore
  // tells which file the title came from, which need not be the user's language.
  for (const std::string& name : TitleFilesInOrder(std::move(names), userLanguage)) {
    std::string xml, error;
    if (!ReadSmallFile(tree, JoinPath(titleFolder, name), MaxTitleFile, xml, error)) continue;
    if (auto title = TitleFromDiscLibrary(xml)) {
      model.title = std::move(title);
      model.titleLanguage = TitleFileLanguage(name);
      break;
    }
  }
  return model;
}

}  // namespace sv
