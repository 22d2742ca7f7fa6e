/*
 * Turns a finished DiscModel into JSON (indented or on one line), a CSV row, a row of a summary
 * table, or a full plain-text report. The JSON path builds a list of name and value pairs and then
 * lays them out. The CSV and table rows share one summary of the main playlist, while the text
 * report reads the model directly. A disc that failed has its own CSV, table and JSON writers,
 * taking an exit code and a text. Each header and its row writers must keep the same columns in
 * the same order, since cells are matched by position alone.
 */
#include "disc/DiscReport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/TextSplit.h"

namespace sv {

namespace {

// An empty text becomes a bare null without quotes, so a reader can tell "not given" from a
// string. Fields written with JsonString directly stay strings even when empty.
std::string JsonStringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Each item is escaped by JsonString; an empty list gives "[]".
std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + JsonString(items[i]);
  return out + "]";
}

// The braces are added here, so `write` must return only the members, as VideoJson does.
// TitleJson, PlaylistJson and ClipJson bring their own braces and belong with JsonLines instead;
// passed here they would give "{{...}}".
template <typename Item, typename Write>
std::string JsonObjects(const std::vector<Item>& items, Write write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", {" : "{") + write(items[i]) + "}";
  return out + "]";
}

// Members only, without braces, for JsonObjects. The coding is written as a string in any case,
// the other four as null when empty.
std::string VideoJson(const VideoStream& s) {
  return "\"coding\": " + JsonString(s.coding) + ", \"format\": " + JsonStringOrNull(s.format) +
         ", \"rate\": " + JsonStringOrNull(s.rate) + ", \"dynamicRange\": " + JsonStringOrNull(s.dynamicRange) +
         ", \"colourSpace\": " + JsonStringOrNull(s.colourSpace);
}

// Title numbers go out as JSON numbers, without quotes: {1, 3} gives "[1, 3]".
std::string NumberList(const std::vector<unsigned>& numbers) {
  std::string out = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) out += (i ? ", " : "") + std::to_string(numbers[i]);
  return out + "]";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// A whole object with its braces, used for First Play and the Top Menu as well as for the numbered
// titles. A kind that is neither HDMV nor BD-J is empty in the model and comes out as null.
std::string TitleJson(const DiscTitle& title) {
  return "{\"number\": " + std::to_string(title.number) + ", \"kind\": " + JsonStringOrNull(title.kind) +
         ", \"playlists\": " + JsonList(title.playlists) + ", \"fromRegister\": " + Bool(title.fromRegister) + "}";
}

// A whole object on one line with no line break inside, which both layouts of JsonLines rely on.
std::string PlaylistJson(const DiscPlaylist& playlist) {
  std::string out = "{\"number\": " + JsonString(playlist.number);
  // SecondsText goes in without quotes, as a JSON number (6615.609), so it must keep a point as
  // its decimal sign and no grouping.
  out += ", \"seconds\": " + playlist.SecondsText();
  out += ", \"chapters\": " + std::to_string(playlist.chapters);
  out += ", \"items\": " + std::to_string(playlist.items.size());
  out += ", \"angles\": " + std::to_string(playlist.angles);
  out += ", \"clips\": " + JsonList(playlist.clips);
  out += ", \"angleClips\": " + JsonList(playlist.angleClips);
  out += ", \"subPathClips\": " + JsonList(playlist.subPathClips);
  out += ", \"video\": " + JsonObjects(playlist.video, VideoJson);
  out += ", \"audio\": " + JsonObjects(playlist.audio, [](const AudioStream& s) {
    return "\"coding\": " + JsonString(s.coding) + ", \"language\": " + JsonStringOrNull(s.language);
  });
  out += ", \"subtitles\": " + JsonObjects(playlist.subtitles, [](const SubtitleStream& s) {
    return "\"language\": " + JsonStringOrNull(s.language) + ", \"coding\": " + JsonString(s.coding);
  });
  // The std::string around the choice is needed: both sides of the + would otherwise be plain
  // character pointers, which cannot be added.
  out += ", \"main\": " + std::string(playlist.main ? "true" : "false");
  // Of the next two fields the main playlist has only mainReason and the others only passedOver;
  // the empty one is written as null.
  out += ", \"passedOver\": " + JsonStringOrNull(playlist.passedOver);
  out += ", \"mainReason\": " + JsonStringOrNull(playlist.mainReason);
  out += ", \"file\": " + JsonString(playlist.file);
  out += ", \"readable\": " + std::string(playlist.readable ? "true" : "false");
  out += ", \"version\": " + JsonStringOrNull(playlist.version);
  // Counted from 0 here, as an index into the items; DiscReportText shows the same value counted
  // from 1.
  out += ", \"streamsItem\": " + std::to_string(playlist.streamsItem);
  out += ", \"enhancementLayers\": " + JsonObjects(playlist.enhancementLayers, VideoJson);
  out += ", \"stereoscopic\": " + Bool(playlist.Stereoscopic());
  out += ", \"dependentClips\": " + JsonList(playlist.dependentClips);
  out += ", \"stereoVideo\": " + JsonObjects(playlist.stereoVideo, VideoJson);
  out += ", \"missingClips\": " + JsonList(playlist.missingClips);
  out += ", \"titles\": " + NumberList(playlist.titles);
  out += ", \"firstPlay\": " + Bool(playlist.firstPlay) + ", \"topMenu\": " + Bool(playlist.topMenu);
  out += ", \"chapterNames\": " + JsonList(playlist.chapterNames);
  out += ", \"chapterNamesLanguage\": " + JsonStringOrNull(playlist.chapterNamesLanguage);
  return out + "}";
}

std::string ClipJson(const DiscClip& clip) {
  std::string out = "{\"number\": " + JsonString(clip.number);
  // A clip whose stream file is missing gets null, which keeps it apart from a file of 0 bytes.
  out += ", \"bytes\": " + (clip.bytes ? std::to_string(*clip.bytes) : std::string("null"));
  out += ", \"playlists\": " + JsonList(clip.playlists);
  out += ", \"subPathPlaylists\": " + JsonList(clip.subPathPlaylists);
  out += ", \"dependentPlaylists\": " + JsonList(clip.dependentPlaylists);
  return out + "}";
}

// A list with an item on each line below a field of the report, or on the
// report's one line.
template <typename Item>
std::string JsonLines(const std::vector<Item>& items, std::string (*write)(const Item&), bool oneLine) {
  // Without this an empty list in the indented layout would be spread over two lines as an opening
  // and a closing bracket.
  if (items.empty()) return "[]";
  std::string out = oneLine ? "[" : "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    // Items are indented by four spaces, one level below the field names. The last one takes no
    // comma, as JSON allows none before the closing bracket: two items give "a, b" on one line, or
    // "a," and "b" on lines of their own.
    out += oneLine ? write(items[i]) + (last ? "" : ", ") : "    " + write(items[i]) + (last ? "\n" : ",\n");
  }
  // The two spaces put the closing bracket level with the field name that opened the list.
  return out + (oneLine ? "]" : "  ]");
}

// The report's fields in order, each a name and its JSON value.
using JsonFields = std::vector<std::pair<const char*, std::string>>;

// {"name": value, ...}: a field on each line, or all on one line; ends with a newline.
std::string JsonObjectText(const JsonFields& fields, bool oneLine) {
  std::string out = oneLine ? "{" : "{\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The separator is written before every field but the first, so none is left over at the end.
    if (i) out += oneLine ? ", " : ",\n";
    // Field names are not escaped, so they must be plain literals without quotes or backslashes;
    // the values must already be finished JSON.
    out += (oneLine ? "\"" : "  \"") + std::string(fields[i].first) + "\": " + fields[i].second;
  }
  // The one-line form ends in a newline too, so the lines of several discs can be written one
  // after another, with one object on each.
  return out + (oneLine ? "}\n" : "\n}\n");
}

// `oneLine` shapes only the long lists (titles, playlists, clips) and must be the same value that
// JsonObjectText is given; otherwise line breaks would land inside a one-line report.
JsonFields ReportFields(const DiscModel& model, const std::string& source, bool oneLine) {
  // Null when no playlist was chosen; mainPlaylist is then null, while the rest of the report is
  // still written.
  const DiscPlaylist* main = model.Main();
  return {
      {"report", "\"sarvo-disc\""},
      {"version", std::to_string(DiscReportVersion)},
      {"source", JsonString(source)},
      {"title", model.title ? JsonString(*model.title) : std::string("null")},
      {"titleLanguage", JsonStringOrNull(model.title ? model.titleLanguage : std::string())},
      {"mainPlaylist", main ? JsonString(main->number) : std::string("null")},
      {"truncated", Bool(model.truncated)},
      {"navigation", Bool(model.navigation)},
      {"navigationError", JsonStringOrNull(model.navigationError)},
      {"indexVersion", JsonStringOrNull(model.indexVersion)},
      {"stereoscopic", Bool(model.stereoscopic)},
      {"bdjTitles", std::to_string(model.BdjTitleCount())},
      {"firstPlay", TitleJson(model.firstPlay)},
      {"topMenu", TitleJson(model.topMenu)},
      {"titles", JsonLines(model.titles, &TitleJson, oneLine)},
      {"ssif", JsonObjects(model.ssif, [](const DiscSsif& f) {
         return "\"name\": " + JsonString(f.name) + ", \"bytes\": " + std::to_string(f.bytes);
       })},
      {"playlists", JsonLines(model.playlists, &PlaylistJson, oneLine)},
      {"clips", JsonLines(model.clips, &ClipJson, oneLine)},
  };
}

// ---- The table ----------------------------------------------------------

std::string Joined(const std::vector<std::string>& items) {
  // Joined by a comma without a space, which keeps a table cell in one piece. Nothing to show
  // gives "-", so the column does not look blank.
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out.empty() ? "-" : out;
}

// Stands in for a language the disc does not give, so that the stream is still seen and counted.
std::string OrUnknown(const std::string& text) { return text.empty() ? "?" : text; }

// Leaves out what is not given, with no double space: "HEVC 2160p 23.976 HDR10 BT.2020", or just
// "AVC 1080p".
std::string VideoText(const VideoStream& s) {
  std::string text = s.coding;
  // Pointers are listed so that the loop does not copy the strings.
  for (const std::string* part : {&s.format, &s.rate, &s.dynamicRange, &s.colourSpace})
    if (!part->empty()) text += " " + *part;
  return text;
}

// Languages grouped by their ISO 639-2 language: the codes as the disc writes
// them, joined by "/" where two name one language ("fre/fra"), with the
// count of streams: "jpn (4), fre/fra (2)".
template <typename Stream>
std::string Languages(const std::vector<Stream>& streams) {
  // groups[i] and counts[i] belong together, so both vectors must grow in the same step. The
  // groups keep the order in which their languages first appear.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;  // language -> codes as written
  std::vector<std::size_t> counts;
  for (const Stream& stream : streams) {
    const std::string code = OrUnknown(stream.language);
    // The bibliographic form is only the key for grouping; the codes shown stay as the disc writes
    // them. Streams coded fre, fra, fre share the key "fre" and come out as "fre/fra (3)".
    const std::string language = BibliographicLanguage(code);
    auto found = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == language; });
    if (found == groups.end()) {
      groups.push_back({language, {code}});
      counts.push_back(1);
      continue;
    }
    // A spelling is added once per group, but the count below goes up for each stream, including
    // one whose code is already listed.
    if (std::find(found->second.begin(), found->second.end(), code) == found->second.end())
      found->second.push_back(code);
    ++counts[static_cast<std::size_t>(found - groups.begin())];
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string codes;
    for (const std::string& code : groups[i].second) codes += (codes.empty() ? "" : "/") + code;
    out += (i ? ", " : "") + codes + " (" + std::to_string(counts[i]) + ")";
  }
  return out.empty() ? "-" : out;
}

// Short labels for the table, in a fixed order: 3D first, then what each video stream brings, then
// the Dolby Vision layer. "-" when there are none.
std::string Marks(const DiscPlaylist& playlist) {
  std::vector<std::string> marks;
  if (playlist.Stereoscopic()) marks.push_back("3D");
  for (const VideoStream& video : playlist.video) {
    if (video.format == "2160p") marks.push_back("UHD");
    // SDR and an unknown range get no label, so a mark here stands for something beyond plain SDR.
    if (!video.dynamicRange.empty() && video.dynamicRange != "SDR") marks.push_back(video.dynamicRange);
  }
  if (!playlist.enhancementLayers.empty()) marks.push_back("DV layer");
  std::string out;
  for (const std::string& mark : marks)
    if (out.find(mark) == std::string::npos) out += (out.empty() ? "" : ",") + mark;
  return out.empty() ? "-" : out;
}

// First Play and the Top Menu have no title number, so they are named ahead of the numbers: "First
// Play,1,3". "-" when none of them plays the playlist.
std::string TitleNumbers(const DiscPlaylist& playlist) {
  std::vector<std::string> titles;
  if (playlist.firstPlay) titles.push_back("First Play");
  if (playlist.topMenu) titles.push_back("Top Menu");
  for (unsigned number : playlist.titles) titles.push_back(std::to_string(number));
  std::string out;
  for (const std::string& title : titles) out += (out.empty() ? "" : ",") + title;
  return out.empty() ? "-" : out;
}

// Characters, not bytes: a UTF-8 continuation byte starts none.
std::size_t Width(const std::string& text) {
  // The top two bits of a continuation byte are 10. For "é", stored as C3 A9, C3 masks to C0 and
  // is counted, while A9 masks to 80 and is not, which gives a width of 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Works in two passes, since a column's width is known only after every row has been measured.
// Rows may differ in length; a short one simply ends early.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The index rises by one at a time, so the list is at most one entry short and a single push
      // is enough.
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], Width(row[i]));
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The width is the largest of its column, so the unsigned subtraction cannot go below zero.
      // In a column 8 wide, "00001" gets 8 - 5 + 2 = 5 spaces. The last cell is not padded.
      if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i]) + 2, ' ');
    }
    // Cuts the spaces left when the last cells are empty. For a line of nothing but spaces the
    // search gives npos, and npos + 1 wraps to 0, which leaves an empty line.
    out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return out;
}

// The facts of a library's row: the main playlist's.
struct Summary {
  // Text stays empty when there is no main playlist. The row writers test `main` for this, because
  // the numbers and flags below would otherwise read as real values.
  std::string title, main, seconds, length, audio, subtitles, chapters, hdr;
  std::uint64_t bytes = 0;
  bool stereoscopic = false, uhd = false;
};

// Each code once, in stream order and as written, without counts. Unlike Languages it does not
// merge two codes of one language, so "fre" and "fra" both stay. The codes are separated by
// spaces, which DiscTableRow later turns into commas.
template <typename Stream>
std::string LanguageList(const std::vector<Stream>& streams) {
  std::vector<std::string> codes;
  for (const Stream& stream : streams) {
    const std::string code = OrUnknown(stream.language);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  std::string out;
  for (const std::string& code : codes) out += (out.empty() ? "" : " ") + code;
  return out;
}

Summary Summarise(const DiscModel& model) {
  Summary summary;
  // Taken before the main playlist is looked for, so a disc without one still shows its title.
  if (model.title) summary.title = *model.title;
  const DiscPlaylist* main = model.Main();
  if (!main) return summary;
  summary.main = main->number;
  summary.seconds = main->SecondsText();
  summary.length = Clock(main->ticks);
  summary.audio = LanguageList(main->audio);
  summary.subtitles = LanguageList(main->subtitles);
  summary.chapters = std::to_string(main->chapters);
  // The size is that of the clip files, not of the parts played. The list names each clip once, so
  // a clip used by several PlayItems is added once; a clip with no stream file adds nothing.
  for (const std::string& clip : main->ClipsWithDependentView())
    if (const DiscClip* found = model.FindClip(clip); found && found->bytes) summary.bytes += *found->bytes;
  summary.stereoscopic = main->Stereoscopic();
  std::vector<std::string> hdr;
  // The enhancement layers are looked at as well, because their dynamic range may appear in no
  // main video stream: HDR10 video with a Dolby Vision layer gives "HDR10/Dolby Vision".
  for (const auto* videos : {&main->video, &main->enhancementLayers})
    for (const VideoStream& video : *videos) {
      if (video.format == "2160p") summary.uhd = true;
      if (!video.dynamicRange.empty() && video.dynamicRange != "SDR" &&
          std::find(hdr.begin(), hdr.end(), video.dynamicRange) == hdr.end())
        hdr.push_back(video.dynamicRange);
    }
  for (const std::string& format : hdr) summary.hdr += (summary.hdr.empty() ? "" : "/") + format;
  return summary;
}

// Ends in CR LF, the usual line end for CSV; each field is quoted only where CsvField finds it
// necessary.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += CsvField(fields[i]);
  }
  return out + "\r\n";
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

// Text with a comma, a quote or a line break is put in quotes, and each quote inside is doubled: a
// "b" becomes "a ""b""". Other text is returned unchanged.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Thirteen columns; DiscCsvRow and DiscErrorCsvRow must each give thirteen fields in this order.
std::string DiscCsvHeader() {
  return CsvLine({"source", "title", "mainPlaylist", "seconds", "audio", "subtitles", "chapters", "clipBytes",
                  "stereoscopic", "uhd", "hdr", "exitCode", "error"});
}

std::string DiscCsvRow(const DiscModel& model, const std::string& source) {
  const Summary s = Summarise(model);
  // Without a main playlist the size and the two flags are left blank, as "0" and "no" would be
  // claims about a playlist that does not exist. The exit code is still 0, because the disc itself
  // was read.
  const bool main = !s.main.empty();
  return CsvLine({source, s.title, s.main, s.seconds, s.audio, s.subtitles, s.chapters,
                  main ? std::to_string(s.bytes) : std::string(), main ? YesNo(s.stereoscopic) : std::string(),
                  main ? YesNo(s.uhd) : std::string(), s.hdr, "0", ""});
}

// Only the source, the code and the text are filled; the ten blanks between them hold the places
// from title to hdr.
std::string DiscErrorCsvRow(const std::string& source, int code, const std::string& text) {
  return CsvLine({source, "", "", "", "", "", "", "", "", "", "", std::to_string(code), text});
}

// Ten columns, matched by position in DiscTableRow and DiscErrorTableRow.
std::vector<std::string> DiscTableHeader() {
  return {"Disc", "Title", "Main", "Length", "Audio", "Subtitles", "Chapters", "Bytes", "Marks", "Error"};
}

std::vector<std::string> DiscTableRow(const DiscModel& model, const std::string& source) {
  const Summary s = Summarise(model);
  if (s.main.empty()) return {source, OrDash(s.title), "-", "-", "-", "-", "-", "-", "-", "-"};
  std::string marks;
  if (s.stereoscopic) marks = "3D";
  // The separator is added only when a mark is already there, so a UHD disc without 3D gives "UHD"
  // and one with HDR10 gives "UHD,HDR10".
  if (s.uhd) marks += (marks.empty() ? "" : ",") + std::string("UHD");
  if (!s.hdr.empty()) marks += (marks.empty() ? "" : ",") + s.hdr;
  // Takes its text by value and changes that copy: "jpn eng" becomes "jpn,eng". Without spaces the
  // list reads as one cell in a table whose columns are parted by spaces alone.
  const auto commas = [](std::string text) {
    for (char& c : text)
      if (c == ' ') c = ',';
    return text;
  };
  return {source, OrDash(s.title), s.main, s.length, OrDash(commas(s.audio)), OrDash(commas(s.subtitles)),
          s.chapters, GroupedNumber(s.bytes), OrDash(marks), "-"};
}

std::vector<std::string> DiscErrorTableRow(const std::string& source, int code, const std::string& text) {
  return {source, "-", "-", "-", "-", "-", "-", "-", "-", "exit code " + std::to_string(code) + ": " + text};
}

std::string TextTable(const std::vector<std::vector<std::string>>& rows) { return Table(rows); }

// Goes through the text one UTF-8 sequence at a time rather than byte by byte, so a character of
// several bytes is copied whole and only single-byte characters are escaped.
std::string JsonString(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    // A length of 0 marks a byte that starts no usable sequence. It is replaced and skipped alone,
    // so reading picks up at the next byte and the loop still moves on.
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out + "\"";
}

std::string DiscReportJson(const DiscModel& model, const std::string& source) {
  return JsonObjectText(ReportFields(model, source, false), false);
}

std::string DiscReportJsonLine(const DiscModel& model, const std::string& source) {
  return JsonObjectText(ReportFields(model, source, true), true);
}

// Starts with the same report, version and source fields as a normal report. A reader can tell the
// two apart by the "error" field, which a normal report does not have at its top level.
std::string DiscErrorJsonLine(const std::string& source, int code, const std::string& text) {
  return JsonObjectText({{"report", "\"sarvo-disc\""},
                         {"version", std::to_string(DiscReportVersion)},
                         {"source", JsonString(source)},
                         {"error", "{\"code\": " + std::to_string(code) + ", \"text\": " + JsonString(text) + "}"}},
                        true);
}

std::string DiscReportText(const DiscModel& model, const std::string& source) {
  const DiscPlaylist* main = model.Main();
  std::string out = "Source:  " + source + "\n";
  out += "Title:   " + (model.title ? *model.title + " (" + model.titleLanguage + ")" : std::string("-")) + "\n";
  out += "Main:    " + (main ? main->number + ", " + main->mainReason : std::string("-")) + "\n";
  if (main) {
    // The index counts from 0 and is shown from 1, so index 1 of 3 items reads "PlayItem 2 of 3".
    out += "         streams of PlayItem " + std::to_string(main->streamsItem + 1) + " of " +
           std::to_string(main->items.size()) + " (the longest): audio " + Languages(main->audio) +
           ", subtitles " + Languages(main->subtitles) + "\n";
    if (!main->chapterNames.empty()) {
      std::string names;
      for (const std::string& name : main->chapterNames) names += (names.empty() ? "" : ", ") + name;
      out += "         chapters (" + main->chapterNamesLanguage + "): " + names + "\n";
    }
  }
  // Either what the index says or why it was not read; the title counts are left out in the second
  // case, since they would only show zeros.
  std::string disc = model.navigation ? "index " + model.indexVersion + ", " + std::to_string(model.titles.size()) +
                                            " titles (" + std::to_string(model.BdjTitleCount()) + " BD-J)"
                                      : "navigation not read: " + model.navigationError;
  if (model.stereoscopic) disc += ", 3D";
  if (!model.ssif.empty()) disc += ", " + std::to_string(model.ssif.size()) + " SSIF files";
  out += "Disc:    " + disc + "\n\n";

  std::vector<std::vector<std::string>> rows{{"Playlist", "Length", "Chapters", "Items", "Angles", "Clips", "Video",
                                              "Audio", "Subtitles", "Marks", "Titles", "Main title"}};
  for (const DiscPlaylist& playlist : model.playlists) {
    std::vector<std::string> video, audio, subtitles;
    for (const VideoStream& s : playlist.video) video.push_back(VideoText(s));
    for (const AudioStream& s : playlist.audio) audio.push_back(s.coding + " " + OrUnknown(s.language));
    for (const SubtitleStream& s : playlist.subtitles) subtitles.push_back(OrUnknown(s.language));
    // An unreadable playlist keeps its row, with "-" for its length, and its reason shows in the
    // last column. The main one says just "yes", as its reason is already on the "Main:" line
    // above.
    rows.push_back({playlist.number, playlist.readable ? Clock(playlist.ticks) : "-",
                    std::to_string(playlist.chapters), std::to_string(playlist.items.size()),
                    std::to_string(playlist.angles), Joined(playlist.ClipsWithDependentView()), Joined(video),
                    Joined(audio), Joined(subtitles), Marks(playlist), TitleNumbers(playlist),
                    playlist.main ? "yes" : "no: " + playlist.passedOver});
  }
  out += Table(rows) + "\n";

  std::vector<std::vector<std::string>> clipRows{{"Clip", "Bytes", "Playlists", "SubPaths of", "Dependent view of"}};
  // Clips without a stream file are listed too, as "missing", next to the playlists that name
  // them.
  for (const DiscClip& clip : model.clips)
    clipRows.push_back({clip.number, clip.bytes ? GroupedNumber(*clip.bytes) : "missing", Joined(clip.playlists),
                        Joined(clip.subPathPlaylists), Joined(clip.dependentPlaylists)});
  out += Table(clipRows);
  // Most discs with no 3D content have no such files, so the table is left out rather than shown
  // with a header alone.
  if (!model.ssif.empty()) {
    std::vector<std::vector<std::string>> ssifRows{{"SSIF file", "Bytes"}};
    for (const DiscSsif& file : model.ssif) ssifRows.push_back({file.name, GroupedNumber(file.bytes)});
    out += "\n" + Table(ssifRows);
  }
  return out;
}

}  // namespace sv
