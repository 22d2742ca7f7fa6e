// The application object: parameters, the run loop and the console report.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Worker.h"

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

// The kind that an exception report gives a parameter file that cannot be read.
inline constexpr const char* FileOpenErrorKind = "EFileOpenError";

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

  bool ValidateOptions();
  bool HelpRequested();
  virtual void ShowHelp();
  bool ParseParameters();

  std::string SourcePath;
  std::string TargetPath;
  std::string ClipText;
  std::string PlaylistText;
  bool OptionFull = false;
  bool OptionFullFiles = false;
  bool OptionPrepare = false;
  bool OptionRestore = false;

  std::string DecimalSeparator;

 protected:
  // Seams for tests; the program uses the console.
  virtual void Write(std::string_view text);
  virtual std::string ReadKey();
  virtual std::string ExecutableFile();

  std::vector<std::string> Params;  // item 0 is the program

 private:
  bool ReadParameterFile();
  void ApplyParameter();
  void WalkParameters(const std::vector<std::string>& items);
  void WriteLine(std::string_view text);
  void RunWorker();
  void StartWorker();
  void PrintProgress();
  void PrintFinalReport();
  void UserExit();
  // Handles one pass's key; true when the user asked to stop.
  bool HandleKey(std::string& typedLine);

  std::unique_ptr<Worker> worker_;
  std::string workerErrorText_;
  std::int32_t tickInterval_ = 102'400;
  std::int32_t tickCount_ = 102'400;

  // Working state of ParseParameters.
  std::string current_;
  std::string next_;
  bool skip_ = false;
  bool fileUsed_ = false;
};

}  // namespace sv
