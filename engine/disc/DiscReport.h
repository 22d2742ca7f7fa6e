// The disc report: a DiscModel as JSON for scripts, and as a table for
// people. The JSON's fields are a contract: new ones may be added, none is
// renamed or removed (see the README's "Disc reports").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "disc/DiscModel.h"

namespace sv {

// 2: "streams" are the longest PlayItem's (they were the first one's); the
// navigation, 3D and UHD fields were added.
inline constexpr int DiscReportVersion = 2;

// `text` as a JSON string, quotes included. Bytes that are no UTF-8 become
// U+FFFD; control characters, '"' and '\' are escaped.
std::string JsonString(std::string_view text);

// {"report": "sarvo-disc", "version": 2, "source": ..., "title": ..., ...}
// with a line of its own for each playlist and clip; ends with a newline.
std::string DiscReportJson(const DiscModel& model, const std::string& source);

// The same report on one line (JSON Lines): it parses to the object that
// DiscReportJson gives, which only lays it out over several lines.
std::string DiscReportJsonLine(const DiscModel& model, const std::string& source);

// The line of a library scan for a disc that cannot be read:
// {"report": "sarvo-disc", "version": 2, "source": ..., "error": {"code": 2, "text": ...}}
// with the exit code and the reason that a report of that disc alone gives.
std::string DiscErrorJsonLine(const std::string& source, int code, const std::string& text);

// A library as CSV (RFC 4180: fields quoted where they hold a comma, a quote
// or a line break, CR LF line ends), a row per disc: the source, the title,
// the main playlist, its length in seconds, its audio and subtitle
// languages (each once, in stream order, separated by spaces; "?" for a
// stream without one), its chapters, the bytes of its clips (with the
// dependent view), whether it is 3D and UHD ("yes"/"no"), its HDR formats
// (separated by "/": "HDR10/Dolby Vision"),
// and the exit code and reason for a disc that cannot be read (0 and empty
// for one that can).
std::string DiscCsvHeader();
std::string DiscCsvRow(const DiscModel& model, const std::string& source);
std::string DiscErrorCsvRow(const std::string& source, int code, const std::string& text);
// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// A library as a table for people: the header, and a row per disc.
std::vector<std::string> DiscTableHeader();
std::vector<std::string> DiscTableRow(const DiscModel& model, const std::string& source);
std::vector<std::string> DiscErrorTableRow(const std::string& source, int code, const std::string& text);
// Rows in columns two spaces apart, each as wide as its widest cell (in characters).
std::string TextTable(const std::vector<std::vector<std::string>>& rows);

// The same for people: the source, the title and the main title, then a
// table of the playlists and one of the clips.
std::string DiscReportText(const DiscModel& model, const std::string& source);

}  // namespace sv
