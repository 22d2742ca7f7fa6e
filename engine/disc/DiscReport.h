// The disc report: a DiscModel as JSON for scripts, and as a table for
// people. The JSON's fields are a contract: new ones may be added, none is
// renamed or removed (see the README's "Disc reports").
#pragma once

#include <string>
#include <string_view>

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

// The same for people: the source, the title and the main title, then a
// table of the playlists and one of the clips.
std::string DiscReportText(const DiscModel& model, const std::string& source);

}  // namespace sv
