#include "rules/EngineOutput.h"

#include <algorithm>

#include "platform/TextSplit.h"

namespace sv::output {

namespace {

// The report's own line breaks: LF CR, which a console shows as one break.
constexpr std::string_view ReportBreak = "\n\r";

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

std::string Trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// Back from the report (at `end`, the index of its "Exit Code" line) over
// the blank line before it, up to the last line the run printed before its
// notes: the start line, a progress line, or a row of ticks.
std::vector<std::string> NotesBefore(const std::vector<std::string>& lines, std::size_t end) {
  std::vector<std::string> notes;
  for (std::size_t i = end; i-- > 0;) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (StartsWith(line, MachineProgressPrefix) || StartsWith(line, TotalProgressLabel) || StartsWith(line, StartLine))
      break;
    // Ticks without a line end run into the first note.
    const std::size_t ticks = std::min(line.find_first_not_of(Tick), line.size());
    if (ticks == line.size()) break;
    notes.insert(notes.begin(), Trimmed(std::string_view(line).substr(ticks)));
    if (ticks > 0) break;
  }
  return notes;
}

std::string ErrorTextOf(const std::vector<std::string>& lines) {
  std::size_t from = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i] == ErrorTextLabel) {
      from = i + 1;
      break;
    }
  }
  std::string text;
  for (std::size_t i = from; i < lines.size() && lines[i] != DoneLine; ++i) {
    const std::string line = Trimmed(lines[i]);
    if (line.empty()) continue;
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

}  // namespace

std::string FinalReport(int exitCode, std::string_view errorText) {
  std::string text = std::string(ReportBreak) + std::string(ExitCodeLabel) + std::to_string(exitCode);
  if (!errorText.empty())
    text += std::string(LineEnd) + std::string(ErrorTextLabel) + std::string(LineEnd) + std::string(errorText);
  text += std::string(ReportBreak) + std::string(DoneLine) + std::string(LineEnd);
  return text;
}

ReportRead ReadReport(std::string_view output) {
  const std::vector<std::string> lines = SplitLines(output);
  ReportRead read;
  // The last "Exit Code" line is the report's.
  std::size_t report = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (StartsWith(lines[i], ExitCodeLabel)) {
      report = i;
      break;
    }
  }
  if (report == lines.size()) return read;
  read.found = true;
  read.notes = NotesBefore(lines, report);
  read.errorText = ErrorTextOf(lines);
  return read;
}

}  // namespace sv::output
