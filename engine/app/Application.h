// The application object: parameters, the run loop and the console report.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "run/Worker.h"
#include "platform/Console.h"

namespace sv {

// An unexpected failure of the run step, shown as an exception report.
class EngineFailure : public std::runtime_error {
 public:
  EngineFailure(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  const std::string& Kind() const { return kind_; }

 private:
  std::string kind_;
};

// "Exception at <8 hex digits>: <kind>:\n<message>." cut to 255 characters.
std::string ExceptionReport(std::uint32_t address, const std::string& kind, const std::string& message);

// A percentage as the progress lines show it: "100" when exactly 100, else
// one decimal with the given separator.
std::string FormatPercent(float value, const std::string& decimalSeparator);

// The help text, without the line end that ShowHelp adds.
extern const char* const HelpText;

class Application {
 public:
  // `parameters` holds the program's arguments, item 0 being the program.
  explicit Application(std::vector<std::string> parameters);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the program once: checks the parameters, runs the worker and its
  // run loop, and prints the report; a failure that escapes is shown as an
  // exception report.
  void Run();

  // The exit code of the run: the worker's when it failed or refused the
  // source or the target, else -1 after a user stop, or the code of the
  // parameters' checks (7, 8, 9), else 0.
  std::int32_t ExitCode() const;

  bool ValidateOptions();
  bool HelpRequested();
  virtual void ShowHelp();
  // The run choice of the parameters (or of a parameter file); nothing when a
  // named parameter file is missing or empty (exit code 7 or 8, its line
  // printed), when a parameter file cannot be read or is no text (7), or is
  // too large (9).
  std::optional<RunChoice> ParseParameters();
  // What ParseParameters found, also when it gave nothing.
  const RunChoice& ParsedChoice() const { return choice_; }

  // Ticks of a copy and progress lines of a restore: the first at once, then
  // one per period.
  static constexpr std::chrono::milliseconds TickPeriod{200};

 protected:
  // Seams for tests; the program uses the console.
  virtual void Write(std::string_view text);
  virtual void WriteError(std::string_view text);
  virtual std::string ReadKey();
  virtual std::string ExecutableFile();

  std::vector<std::string> Params;  // item 0 is the program

 private:
  bool ReadParameterFile();
  // A parameter file that is there but cannot be read, or is no text: exit
  // code 7, a line, and the file with the reason on standard error.
  bool ParameterFileUnreadable(const std::string& path, const std::string& reason);
  // One too large for a parameter file: exit code 9 with an exception report.
  bool ParameterFileRefused(const std::string& message);
  void ApplyParameter();
  void WalkParameters(const std::vector<std::string>& items);
  void WriteLine(std::string_view text);
  void RunWorker();
  void StartWorker();
  // Joins the worker once it has ended, waiting 50 ms at most.
  void JoinWorker();
  // Waits for the worker's signal, a key or the next tick; true when the
  // user asked to stop.
  bool Wait(std::chrono::steady_clock::time_point until, std::string& typedLine);
  void PrintTick();
  // The restore's progress line, when `due` or at 100 %.
  void PrintProgress(bool due);
  void PrintMachineProgress();
  // The worker's facts, on standard error.
  void PrintNotes();
  void PrintFinalReport();
  void UserExit();
  // Handles the keys that wait; true when the user asked to stop.
  bool HandleKeys(std::string& typedLine);

  std::atomic<std::int32_t> status_{0};    // the parameters' checks and the user stop
  RunChoice choice_;
  std::string decimalSeparator_;
  bool machineProgress_ = false;            // output::MachineProgressOption was given
  std::vector<std::size_t> positions_;      // each item's position on the command line
  WakeSignal wake_;                         // before worker_: outlives its thread
  std::unique_ptr<Worker> worker_;
  std::string workerErrorText_;

  // Working state of ParseParameters.
  std::string current_;
  std::string next_;
  bool skip_ = false;
  bool fileUsed_ = false;
};

}  // namespace sv
