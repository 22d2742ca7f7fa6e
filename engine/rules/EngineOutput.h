// What the engine prints while it runs, for people and for front-ends. The
// engine formats its output with these, and SarvoGUI reads it with them: a
// change here is a change on both sides, and both test against it.
//
// For people (the default):
//   a copy prints a row of ticks, one "-" at a time, without line ends;
//   a restore prints lines such as
//     "Total-Progress: 42.0% <> File-Progress: 87.5%"  (CR LF after each);
//   every run ends with the report
//     "\n\rExit Code: <n>" ["\r\nError Text:" ...] "\n\rSarvo done!" CR LF.
//
// Notes: before the report, the engine may print lines of its own on
// standard error, one each (CR LF after it): the facts behind a failure (the
// file and the system's reason) and warnings (kept files of another disc's
// copy, a target that may not be used). A front-end that reads both channels
// as one finds them between the run's last progress line and the report.
//
// For front-ends: started with the option `MachineProgressOption` (which only
// a front-end passes; it is not in the help), the engine prints a line
//     "#progress <bytes done> <bytes in all>"  (decimal, CR LF after it)
// in place of each tick of a copy, and after each progress line of a restore,
// so a front-end can show a bar and the time left in every mode; a copy that
// ends well prints one more with every byte done, before its report. The
// bytes are those of the stream files (.m2ts) that the run writes: for a
// copy, the clips' heads or chunks; for a restore, the rebuilt clips, whose
// sum restore.disc gives ("in all" is 0 until it is known). People's output
// is unchanged without the option.
//
// Ticks and progress lines come by the clock: the first at once, then one
// every 200 ms while the run lasts.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::output {

inline constexpr std::string_view LineEnd = "\r\n";
inline constexpr std::string_view StartLine = "Sarvo Start";  // the run's first line, with what it does after it
inline constexpr std::string_view Tick = "-";

inline constexpr std::string_view TotalProgressLabel = "Total-Progress: ";
inline constexpr std::string_view FileProgressLabel = " <> File-Progress: ";
inline constexpr std::string_view ExitCodeLabel = "Exit Code: ";
inline constexpr std::string_view ErrorTextLabel = "Error Text:";
inline constexpr std::string_view DoneLine = "Sarvo done!";

// The exit codes, each with its meaning in the words of the engine's help
// text (byte for byte) and in plain words for the window, the README and the
// manual page. The help lists them in this order.
// The engine's exit codes, by name. SarvoInfo gives the same codes for the
// same causes (a report written is Ok).
namespace exit_code {
inline constexpr int Ok = 0;
inline constexpr int NoSource = 1;
inline constexpr int NoDiscStructure = 2;
inline constexpr int NoTarget = 3;
inline constexpr int NoRestoreFile = 4;
inline constexpr int NoParameterFile = 7;
inline constexpr int EmptyParameterFile = 8;
inline constexpr int WrongParameters = 9;
inline constexpr int RunFailed = 99;
inline constexpr int UserExit = -1;
}  // namespace exit_code

struct ExitCodeMeaning {
  int code;
  std::string_view help;
  std::string_view meaning;
};

inline constexpr ExitCodeMeaning ExitCodes[] = {
    {exit_code::Ok, "all OK", "all OK"},
    {exit_code::NoSource, "no source folder", "no source folder (nor a disc image file)"},
    {exit_code::NoDiscStructure, "no disc structure found",
     "no disc structure found (BDMV with CLIPINF, PLAYLIST and STREAM)"},
    {exit_code::NoTarget, "no target folder (not found or could not created)",
     "no usable target folder (it could not be created, or it is the source, a link or in use)"},
    {exit_code::NoRestoreFile, "no restore file found",
     "no restore.disc in the folder to restore (or a disc image given to -R)"},
    {exit_code::NoParameterFile, "parameter file not found", "parameter file not found or not readable"},
    {exit_code::EmptyParameterFile, "parameter file is empty (only if used with the cli parameter)",
     "parameter file is empty (only for a file named with @)"},
    {exit_code::WrongParameters, "wrong parameters ", "wrong parameters"},
    {exit_code::RunFailed, "internal Lazarus error", "a copy or restore failed"},
    {exit_code::UserExit, "User Exit", "stopped by the user"},
};

// The code a POSIX shell sees for -1.
inline constexpr int UserExitShellCode = 255;

// The table's entry for an exit code as a process reports it (255 being -1
// on POSIX systems), or nothing for a code the engine does not give.
inline const ExitCodeMeaning* FindExitCode(int code) {
  if (code == UserExitShellCode) code = -1;
  for (const ExitCodeMeaning& entry : ExitCodes)
    if (entry.code == code) return &entry;
  return nullptr;
}

// The report every run ends with, its line end included: "\n\r" "Exit
// Code: <n>", then when the run failed with a text CR LF "Error Text:" CR LF
// and the text, then "\n\r" "Sarvo done!" CR LF.
std::string FinalReport(int exitCode, std::string_view errorText);

// What a front-end reads of a run's whole output (both channels as one).
struct ReportRead {
  bool found = false;              // a line starts with "Exit Code: ": the run ended by itself
  std::string errorText;           // the lines after "Error Text:" up to "Sarvo done!", trimmed,
                                   // without empty ones, joined by "; "; empty when there are none
  std::vector<std::string> notes;  // the notes before the report (see above), trimmed, in order
};
ReportRead ReadReport(std::string_view output);

inline constexpr std::string_view MachineProgressOption = "--gui-progress";
inline constexpr std::string_view MachineProgressPrefix = "#progress ";

struct ByteProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const ByteProgress&) const = default;
};

// "#progress <done> <total>", without the line end.
inline std::string FormatMachineProgress(ByteProgress progress) {
  return std::string(MachineProgressPrefix) + std::to_string(progress.done) + ' ' +
         std::to_string(progress.total);
}

// The figures of a machine progress line (without its line end), or nothing
// when the line is no such line or its figures are not two decimal numbers
// with done <= total.
inline std::optional<ByteProgress> ParseMachineProgress(std::string_view line) {
  if (line.substr(0, MachineProgressPrefix.size()) != MachineProgressPrefix) return std::nullopt;
  line.remove_prefix(MachineProgressPrefix.size());
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const auto done = number(line.substr(0, space));
  const auto total = number(line.substr(space + 1));
  if (!done || !total || *done > *total) return std::nullopt;
  return ByteProgress{*done, *total};
}

}  // namespace sv::output
