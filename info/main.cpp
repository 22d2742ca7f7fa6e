// SarvoInfo: a disc's report on standard output, JSON for scripts or a table
// for people; or the reports of every disc of a library, a line or a row
// each. Everything it reports is read by the engine library.
#include <string>
#include <vector>

#include "disc/DiscModel.h"
#include "disc/DiscReport.h"
#include "platform/FileSystem.h"
#include "rules/DiscLibrary.h"
#include "rules/LibraryScan.h"
#include "rules/StructureCheck.h"
#include "rules/EngineOutput.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/UserLanguage.h"

namespace {

namespace exit_code = sv::output::exit_code;

constexpr const char* Usage =
    "Usage: SarvoInfo [--text] [--language CODE] DISC\n"
    "       SarvoInfo [--text | --csv] [--language CODE] --library FOLDER...\n"
    "  DISC             a disc folder (holding BDMV) or a disc image file\n"
    "  --library        the report of every disc below the folders (a folder holding\n"
    "                   BDMV, a file ending in .iso; 6 folders deep, links not\n"
    "                   followed), sorted by path: a JSON line each, a disc that\n"
    "                   cannot be read as a line with its \"error\"\n"
    "  --text           a table for people instead of JSON\n"
    "  --csv            with --library: CSV, a header and a row per disc\n"
    "  --language CODE  the language of the disc's title (ISO 639: \"de\", \"jpn\");\n"
    "                   default: the user's\n"
    "Exit codes: 0 report written, 1 no source folder or disc image (--library: a\n"
    "folder given is missing), 2 no disc structure, 9 wrong parameters, 99 the report\n"
    "could not be written.\n";

// Text goes out through the engine's console layer: a Windows console gets
// it through the wide-character API (names in any script show as they are),
// pipes and files get the UTF-8 bytes.
int Fail(int code, const std::string& message) {
  sv::WriteStderr("SarvoInfo: " + message + "\n");
  return code;
}

enum class Form { Json, Text, Csv };

// "N of M discs" on standard error as the scan goes, overwritten in place;
// only on a terminal, and wiped before each line of the report.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), shown_(sv::StderrIsTerminal()) {}
  void Show(std::size_t done) {
    if (!shown_) return;
    line_ = std::to_string(done) + " of " + std::to_string(total_) + " discs";
    sv::WriteStderr("\r" + line_);
  }
  void Wipe() {
    if (!shown_ || line_.empty()) return;
    std::string wipe(line_.size() + 2, ' ');  // CR, spaces over the count, CR
    wipe.front() = wipe.back() = '\r';
    sv::WriteStderr(wipe);
    line_.clear();
  }

 private:
  std::size_t total_;
  bool shown_;
  std::string line_;
};

int RunLibraryScan(const std::vector<std::string>& folders, Form form, const std::string& language) {
  // Every folder given must be there before anything is read.
  bool missing = false;
  for (const std::string& folder : folders)
    if (!sv::FolderExistsAt(folder) && !sv::LeadsToPlainFile(folder)) {
      sv::WriteStderr("SarvoInfo: No library folder: \"" + folder + "\" does not exist\n");
      missing = true;
    }
  if (missing) return exit_code::NoSource;

  const std::vector<std::string> discs = sv::FindDiscs(folders, [](const std::string& folder, const std::string& why) {
    sv::WriteStderr("SarvoInfo: \"" + folder + "\" cannot be read, skipped: " + why + "\n");
  });

  Progress progress(discs.size());
  bool written = true;
  const auto write = [&](const std::string& text) {
    progress.Wipe();
    written = sv::WriteStdout(text);
    return written;
  };
  if (form == Form::Csv && !write(sv::DiscCsvHeader())) return Fail(exit_code::RunFailed, "cannot write the report");
  // The table's rows are held for its column widths: a few short texts a
  // disc, not its report.
  std::vector<std::vector<std::string>> rows{sv::DiscTableHeader()};
  progress.Show(0);
  sv::ScanLibrary(discs, language, {}, [&](std::size_t index, sv::LibraryDisc&& disc) {
    const bool read = disc.model.has_value();
    bool more = true;
    switch (form) {
      case Form::Json:
        more = write(read ? sv::DiscReportJsonLine(*disc.model, disc.source)
                          : sv::DiscErrorJsonLine(disc.source, disc.errorCode, disc.errorText));
        break;
      case Form::Csv:
        more = write(read ? sv::DiscCsvRow(*disc.model, disc.source)
                          : sv::DiscErrorCsvRow(disc.source, disc.errorCode, disc.errorText));
        break;
      case Form::Text:
        rows.push_back(read ? sv::DiscTableRow(*disc.model, disc.source)
                            : sv::DiscErrorTableRow(disc.source, disc.errorCode, disc.errorText));
        break;
    }
    progress.Show(index + 1);
    return more;
  });
  if (written && form == Form::Text) written = write(sv::TextTable(rows));
  progress.Wipe();
  if (!written) return Fail(exit_code::RunFailed, "cannot write the report");
  return exit_code::Ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = sv::ProgramArguments(argc, argv);
  bool text = false;
  bool csv = false;
  bool library = false;
  std::vector<std::string> folders;
  std::string language = sv::UserLanguage();
  std::string source;
  const auto isName = [](const std::string& arg) { return !arg.empty() && (arg[0] != '-' || arg == "-"); };
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help" ||
        (!sv::PlatformHelpSwitch().empty() && args[i] == sv::PlatformHelpSwitch())) {
      sv::WriteStdout(Usage);
      return exit_code::Ok;
    } else if (args[i] == "--text") {
      text = true;
    } else if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "--library" && !library) {
      library = true;
    } else if (args[i] == "--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (library && isName(args[i])) {
      folders.push_back(args[i]);
    } else if (source.empty() && isName(args[i])) {
      source = args[i];
    } else {
      sv::WriteStderr(Usage);
      return exit_code::WrongParameters;
    }
  }
  // The folders of a library follow --library; a disc before it is a second source.
  const bool wrong = library ? folders.empty() || !source.empty() || (text && csv) : source.empty() || csv;
  if (wrong) {
    sv::WriteStderr(Usage);
    return exit_code::WrongParameters;
  }
  if (library) return RunLibraryScan(folders, text ? Form::Text : csv ? Form::Csv : Form::Json, language);

  // The engine's own check, with its exit codes and its reason.
  sv::SourceTree tree;
  const sv::StructureCheck check = sv::CheckDiscStructure(tree, source, false);
  if (check.code != exit_code::Ok)
    return Fail(check.code == exit_code::NoSource ? exit_code::NoSource : exit_code::NoDiscStructure,
                sv::StructureFact(check, source));

  const sv::DiscModel model = sv::ReadDiscModel(tree, source, language);
  const std::string report = text ? sv::DiscReportText(model, source) : sv::DiscReportJson(model, source);
  if (!sv::WriteStdout(report)) return Fail(exit_code::RunFailed, "cannot write the report");
  return exit_code::Ok;
}
