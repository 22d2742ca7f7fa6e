// SarvoInfo: a disc's report on standard output, JSON for scripts or a table
// for people. Everything it reports is read by the engine library.
#include <cstdio>
#include <string>
#include <vector>

#include "DiscModel.h"
#include "DiscReport.h"
#include "Worker.h"
#include "system.h"
#include "userlanguage.h"

namespace {

constexpr const char* Usage =
    "Usage: SarvoInfo [--text] [--language CODE] DISC\n"
    "  DISC             a disc folder (holding BDMV) or a disc image file\n"
    "  --text           a table for people instead of JSON\n"
    "  --language CODE  the language of the disc's title (ISO 639: \"de\", \"jpn\");\n"
    "                   default: the user's\n"
    "Exit codes: 0 report written, 1 no source folder or disc image, 2 no disc structure,\n"
    "9 wrong parameters.\n";

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "SarvoInfo: %s\n", message.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = sv::ProgramArguments(argc, argv);
  bool text = false;
  std::string language = sv::UserLanguage();
  std::string source;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      std::fputs(Usage, stdout);
      return 0;
    } else if (args[i] == "--text") {
      text = true;
    } else if (args[i] == "--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (source.empty() && !args[i].empty() && (args[i][0] != '-' || args[i] == "-")) {
      source = args[i];
    } else {
      std::fputs(Usage, stderr);
      return 9;
    }
  }
  if (source.empty()) {
    std::fputs(Usage, stderr);
    return 9;
  }

  // The engine's own check, with its exit codes.
  sv::WorkerJob job;
  job.sourceDir = source;
  const std::int32_t status = sv::Worker(job).CheckStructure();
  if (status == 1) return Fail(1, "no source folder or disc image: \"" + source + "\"");
  if (status != 0) return Fail(2, "no disc structure (BDMV with CLIPINF, PLAYLIST and STREAM): \"" + source + "\"");

  sv::SourceTree tree;
  tree.Open(source);
  const sv::DiscModel model = sv::ReadDiscModel(tree, source, language);
  const std::string report = text ? sv::DiscReportText(model, source) : sv::DiscReportJson(model, source);
  if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
    return Fail(99, "cannot write the report");
  return 0;
}
