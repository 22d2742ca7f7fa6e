// Option validation, the parameter file and the parameter walk, as the run
// step calls them: ValidateOptions, HelpRequested, ParseParameters.
//
// Input: one control byte, then the command-line parameters one per line, a
// NUL byte, and the parameter file's contents. The control byte chooses
// whether the first parameter names the file with "@", whether that file
// exists, and whether a params.txt lies beside the program.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/RecordingApp.h"
#include "app/Application.h"
#include "rules/EngineOutput.h"
#include "platform/TextSplit.h"

namespace {

std::string WorkFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sarvo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
  for (const auto& candidate : items)
    if (candidate == item) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto nul = rest.find('\0');
  const std::string_view argText = rest.substr(0, nul);
  const std::string_view fileText = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);

  const std::string folder = WorkFolder();
  const std::string named = folder + "/list.txt";
  const std::string automatic = folder + "/params.txt";
  ::unlink(named.c_str());
  ::unlink(automatic.c_str());

  std::vector<std::string> params{"Sarvo"};
  const bool useNamed = control & 1;
  if (useNamed) params.push_back("@" + named);
  for (auto& line : Lines(argText)) params.push_back(std::move(line));
  if (useNamed && !(control & 2)) WriteWhole(named, fileText);
  if (control & 4) WriteWhole(automatic, fileText);

  // The parameters as the checks see them: without the front-ends' option.
  std::vector<std::string> seen;
  for (const auto& param : params)
    if (param != sv::output::MachineProgressOption) seen.push_back(param);

  sv::test::RecordingApp app(params, folder + "/Sarvo");
  const bool valid = app.ValidateOptions();
  const std::int32_t afterValidation = app.ExitCode();
  if (seen.size() == 1) {
    if (valid || app.helpShown != 1 || afterValidation != 0 || !app.output.empty()) std::abort();
    return 0;
  }
  if (!valid) {
    if (afterValidation != 9 || !app.output.starts_with("Exception at 00000000: Exception:\n")) std::abort();
    if (app.output.size() > 255 + 2 || !app.output.ends_with("\r\n")) std::abort();
    return 0;
  }
  if (afterValidation != 0 || !app.output.empty()) std::abort();
  if (app.HelpRequested() != Contains(seen, "-h")) std::abort();

  const bool parsed = app.ParseParameters().has_value();
  const std::int32_t status = app.ExitCode();
  if (!parsed) {
    const bool missing = status == 7 && app.output == "The params file could not be found.\r\n";
    const bool empty = status == 8 && app.output == "The params file is empty.\r\n";
    // A file that is no text, and one over the bounds or with a line that
    // groups option letters.
    const bool unreadable = status == 7 && app.output == "The params file could not be read.\r\n";
    const bool refused = status == 9 && app.output.starts_with("Exception at 00000000: Exception:\n");
    // A first parameter that begins with "@" names a file, whoever put it
    // there; a params.txt beside the program can be no text or refused too.
    const bool namedFile = !seen[1].empty() && seen[1][0] == '@';
    const bool fromNamed = namedFile && (missing || empty || unreadable || refused);
    const bool fromAutomatic = (control & 4) && (unreadable || refused);
    if (!fromNamed && !fromAutomatic) std::abort();
    return 0;
  }
  if (status != 0 || !app.output.empty()) std::abort();
  // The source is a parameter or a file line; a value option's value is one too.
  // The file's lines as the engine decodes them (UTF-8, or UTF-16 with its mark).
  const std::optional<std::string> decoded = sv::DecodeText(fileText);
  const auto fileLines = Lines(decoded ? *decoded : std::string(fileText));
  auto known = [&](const std::string& value) {
    if (value.empty() || Contains(params, value)) return true;
    for (const auto& line : fileLines)
      if (line.find(value) != std::string::npos) return true;
    return false;
  };
  const sv::RunChoice& settings = app.ParsedChoice();
  if (!known(settings.source) || !known(settings.target) || !known(settings.playlists) || !known(settings.clips))
    std::abort();
  return 0;
}
