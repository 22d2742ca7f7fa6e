// SarvoInfo: a disc's report on standard output, JSON for scripts or a table
// for people. Everything it reports is read by the engine library.
#include <string>
#include <vector>

#include "disc/DiscModel.h"
#include "disc/DiscReport.h"
#include "rules/StructureCheck.h"
#include "rules/EngineOutput.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/UserLanguage.h"

namespace {

namespace exit_code = sv::output::exit_code;

constexpr const char* Usage =
    "Usage: SarvoInfo [--text] [--language CODE] DISC\n"
    "  DISC             a disc folder (holding BDMV) or a disc image file\n"
    "  --text           a table for people instead of JSON\n"
    "  --language CODE  the language of the disc's title (ISO 639: \"de\", \"jpn\");\n"
    "                   default: the user's\n"
    "Exit codes: 0 report written, 1 no source folder or disc image, 2 no disc structure,\n"
    "9 wrong parameters.\n";

// Text goes out through the engine's console layer: a Windows console gets
// it through the wide-character API (names in any script show as they are),
// pipes and files get the UTF-8 bytes.
int Fail(int code, const std::string& message) {
  sv::WriteStderr("SarvoInfo: " + message + "\n");
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = sv::ProgramArguments(argc, argv);
  bool text = false;
  std::string language = sv::UserLanguage();
  std::string source;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help" ||
        (!sv::PlatformHelpSwitch().empty() && args[i] == sv::PlatformHelpSwitch())) {
      sv::WriteStdout(Usage);
      return exit_code::Ok;
    } else if (args[i] == "--text") {
      text = true;
    } else if (args[i] == "--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (source.empty() && !args[i].empty() && (args[i][0] != '-' || args[i] == "-")) {
      source = args[i];
    } else {
      sv::WriteStderr(Usage);
      return exit_code::WrongParameters;
    }
  }
  if (source.empty()) {
    sv::WriteStderr(Usage);
    return exit_code::WrongParameters;
  }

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
