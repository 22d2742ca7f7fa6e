#include "TextSplit.h"

namespace sv {

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter, bool skipEmpty) {
  std::vector<std::string> items;
  if (text.empty() || delimiter.empty()) return items;

  std::size_t start = 0;
  bool more = true;
  while (more) {
    std::size_t found = text.find(delimiter, start);
    if (found == std::string_view::npos) {
      more = false;
      found = text.size();
    }
    if (found == start) {
      if (!skipEmpty) items.emplace_back();
    } else {
      items.emplace_back(text.substr(start, found - start));
    }
    start = found + delimiter.size();
  }
  return items;
}

std::vector<std::string> SplitLines(std::string_view contents) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(contents.substr(start));
      break;
    }
    lines.emplace_back(contents.substr(start, end - start));
    start = end + 1;
    if (contents[end] == '\r' && start < contents.size() && contents[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace sv
