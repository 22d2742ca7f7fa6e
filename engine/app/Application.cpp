#include "app/Application.h"

#include <cstdio>

#include "app/KeyReader.h"
#include "platform/TextSplit.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace sv {

namespace {

constexpr std::string_view OptionLetters = "hmpfFtrR";
using output::LineEnd;
using Clock = std::chrono::steady_clock;

std::string OptionError(std::size_t position, std::string_view reported) {
  return "Invalid option at position " + std::to_string(position) + ": \"" + std::string(reported) + "\"";
}

// "-Fr": letters of options grouped behind one dash. It names no option:
// every option is a parameter of its own, so the group would pass and then
// do nothing.
bool IsOptionGroup(const std::string& parameter) {
  return parameter.size() > 2 && parameter[0] == '-' && parameter[1] != '-' &&
         parameter.find_first_not_of(OptionLetters, 1) == std::string::npos;
}

// Every error of one parameter, in the order they are found.
void CheckParameter(std::size_t position, const std::string& parameter, std::vector<std::string>& errors) {
  if (parameter.empty() || parameter[0] != '-') return;  // a value
  if (parameter == "-") {
    errors.push_back(OptionError(position, parameter));
  } else if (parameter.starts_with("--")) {
    const std::string name = parameter.substr(2, parameter.find('=', 2) - 2);
    errors.push_back(OptionError(position, name));
  } else {
    for (std::size_t i = 1; i < parameter.size(); ++i) {
      if (OptionLetters.find(parameter[i]) == std::string_view::npos)
        errors.push_back(OptionError(position, parameter.substr(i, 1)));
    }
    if (IsOptionGroup(parameter)) errors.push_back(OptionError(position, parameter.substr(1)));
  }
}

// Bounds of a parameter file: far above any list of parameters, far below
// what would strain the memory.
constexpr std::uint64_t MaxParameterFileBytes = 1024 * 1024;
constexpr std::size_t MaxParameterLineBytes = 64 * 1024;

// Where a file name cannot hold a double quote, a line wholly in double
// quotes ("N:\Big Disc") means the text inside them.
std::string ParameterFileItem(const std::string& line) {
  if (NamesMayHoldQuotes() || line.size() < 2 || line.front() != '"' || line.back() != '"') return line;
  const std::string inner = line.substr(1, line.size() - 2);
  return inner.find('"') == std::string::npos ? inner : line;
}

}  // namespace

std::string ExceptionReport(std::uint32_t address, const std::string& kind, const std::string& message) {
  char head[32];
  std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(address));
  std::string text = "Exception at " + std::string(head) + ": " + kind + ":\n" + message;
  if (!text.ends_with('.')) text += '.';
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string FormatPercent(float value, const std::string& decimalSeparator) {
  if (value == 100.0f) return "100";
  char digits[64];
  // The C locale is never changed, so the point is always ".".
  std::snprintf(digits, sizeof digits, "%.1f", static_cast<double>(value));
  std::string text = digits;
  const auto point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text;
}

Application::Application(std::vector<std::string> parameters) {
  // The front-ends' option may stand anywhere; the others never see it, and
  // errors name the positions that the command line gave.
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0 && parameters[i] == output::MachineProgressOption) {
      machineProgress_ = true;
      continue;
    }
    Params.push_back(std::move(parameters[i]));
    positions_.push_back(i);
  }
  if (Params.empty()) {
    Params.emplace_back();
    positions_.push_back(0);
  }
  decimalSeparator_ = UserDecimalSeparator();
}

// A worker that still runs is stopped and waited for.
Application::~Application() = default;

void Application::Write(std::string_view text) { WriteStdout(text); }

void Application::WriteLine(std::string_view text) {
  std::string line(text);
  line += LineEnd;
  Write(line);
}

std::string Application::ReadKey() { return ReadConsoleKey(false); }

std::string Application::ExecutableFile() { return ExecutablePath(); }

void Application::Run() {
  try {
    if (ValidateOptions() && !HelpRequested() && ParseParameters()) RunWorker();
    PrintNotes();
    PrintFinalReport();
    JoinWorker();
  } catch (const EngineFailure& failure) {
    WriteLine(ExceptionReport(0, failure.Kind(), failure.what()));
  } catch (const std::exception& failure) {
    WriteLine(ExceptionReport(0, "Exception", failure.what()));
  }
}

bool Application::ValidateOptions() {
  if (Params.size() <= 1) {
    ShowHelp();
    return false;
  }
  std::vector<std::string> errors;
  for (std::size_t i = 1; i < Params.size(); ++i) CheckParameter(positions_[i], Params[i], errors);
  if (errors.empty()) return true;

  status_.store(output::exit_code::WrongParameters);
  std::string message;
  for (const auto& error : errors) {
    if (!message.empty()) message += LineEnd;
    message += error;
  }
  WriteLine(ExceptionReport(0, "Exception", message));
  return false;
}

bool Application::HelpRequested() {
  for (std::size_t i = 1; i < Params.size(); ++i) {
    if (Params[i] == "-h" || (!PlatformHelpSwitch().empty() && Params[i] == PlatformHelpSwitch())) {
      ShowHelp();
      return true;
    }
  }
  return false;
}

void Application::ShowHelp() {
  WriteLine(HelpText);
  SkipStdinLine();
}

bool Application::ReadParameterFile() {
  const std::string& first = Params.size() > 1 ? Params[1] : std::string();
  const bool named = !first.empty() && first[0] == '@';
  std::string path;
  if (named) {
    path = first.substr(1);
  } else {
    std::string folder = ExecutableFile();
    const auto cut = folder.find_last_of(PathSeparator);
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    path = folder + PathSeparator + "params.txt";
  }

  std::string bytes, reason;
  switch (ReadSmallFile(path, MaxParameterFileBytes, bytes, reason)) {
    case SmallFileRead::Read:
      break;
    case SmallFileRead::Missing:
      if (!named) return true;
      status_.store(output::exit_code::NoParameterFile);
      WriteLine("The params file could not be found.");
      return false;
    case SmallFileRead::Unreadable:
      return ParameterFileUnreadable(path, reason);
    case SmallFileRead::TooLarge:
      return ParameterFileRefused("The params file \"" + path + "\" is larger than " +
                                  std::to_string(MaxParameterFileBytes) + " bytes");
  }
  // Editors on Windows write UTF-8 with a byte-order mark, or UTF-16 with
  // one ("Unicode"); the mark is no part of the first line.
  const std::optional<std::string> text = DecodeText(bytes);
  if (!text) return ParameterFileUnreadable(path, "it is neither UTF-8 nor UTF-16 text with a byte-order mark");
  const std::vector<std::string> lines = SplitLines(*text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() > MaxParameterLineBytes)
      return ParameterFileRefused("Line " + std::to_string(i + 1) + " of the params file \"" + path +
                                  "\" is longer than " + std::to_string(MaxParameterLineBytes) + " bytes");
  }
  if (lines.empty()) {
    if (!named) return true;
    status_.store(output::exit_code::EmptyParameterFile);
    WriteLine("The params file is empty.");
    return false;
  }

  // A front-end that asked for its progress lines gets them whatever the file holds.
  std::vector<std::string> items;
  bool value = false;  // the line after -t, -p or -m is their value
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string item = ParameterFileItem(lines[i]);
    if (item == output::MachineProgressOption) {
      machineProgress_ = true;
      continue;
    }
    // Other lines are not checked as options are, but a group of option
    // letters would do nothing in silence here too.
    if (!value && IsOptionGroup(item))
      return ParameterFileRefused("Invalid option on line " + std::to_string(i + 1) + " of the params file \"" +
                                  path + "\": \"" + item.substr(1) + "\"");
    value = !value && (item == "-t" || item == "-p" || item == "-m");
    items.push_back(item);
  }
  WalkParameters(items);
  choice_.source = current_.empty() ? Params.back() : current_;
  fileUsed_ = true;
  return true;
}

bool Application::ParameterFileUnreadable(const std::string& path, const std::string& reason) {
  status_.store(output::exit_code::NoParameterFile);
  WriteLine("The params file could not be read.");
  WriteError("The params file \"" + path + "\" cannot be read: " + reason + std::string(LineEnd));
  return false;
}

bool Application::ParameterFileRefused(const std::string& message) {
  status_.store(output::exit_code::WrongParameters);
  WriteLine(ExceptionReport(0, "Exception", message));
  return false;
}

void Application::ApplyParameter() {
  if (current_ == "-t") {
    choice_.target = next_;
    skip_ = true;
  } else if (current_ == "-p") {
    choice_.playlists = next_;
    skip_ = true;
  } else if (current_ == "-m") {
    choice_.clips = next_;
    skip_ = true;
  } else if (current_ == "-f") {
    choice_.fullStructure = true;
  } else if (current_ == "-F") {
    choice_.allClips = true;
  } else if (current_ == "-r") {
    choice_.prepareRestore = true;
  } else if (current_ == "-R") {
    choice_.restore = true;
  }
}

void Application::WalkParameters(const std::vector<std::string>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (skip_) {
      skip_ = false;
      current_.clear();
      continue;
    }
    current_ = items[i];
    next_ = i + 1 < items.size() ? items[i + 1] : std::string();
    ApplyParameter();
  }
}

std::optional<RunChoice> Application::ParseParameters() {
  if (!ReadParameterFile()) return std::nullopt;
  if (!fileUsed_) {
    WalkParameters(std::vector<std::string>(Params.begin() + 1, Params.end()));
    choice_.source = current_;
  }
  return choice_;
}

void Application::StartWorker() {
  const RunChoice followed = choice_.Followed();
  std::string suffix;
  if (followed.restore)
    suffix = " - Restore disc";
  else if (followed.allClips)
    suffix = " - Full structure + all files";
  else if (followed.fullStructure)
    suffix = " - Full structure";
  worker_ = std::make_unique<Worker>(followed);
  worker_->Start([this] { wake_.Notify(); });
  WriteLine(std::string(output::StartLine) + suffix);
}

void Application::JoinWorker() {
  if (!worker_) return;
  // A failed run's worker is about to end, and a stopped one ends between two
  // pieces: each is joined once it has ended. One still inside a long piece
  // or flush after 50 ms is left to the end of the process, which does not
  // wait for the disk.
  const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(50);
  while (!worker_->Finished()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now());
    if (left.count() <= 0) return;
    WaitForWakeOrKey(wake_, false, left);
  }
  status_.store(ExitCode());  // the worker's code outlives it
  worker_.reset();
}

void Application::PrintTick() {
  if (machineProgress_)
    PrintMachineProgress();
  else
    Write(output::Tick);
}

void Application::PrintMachineProgress() { WriteLine(output::FormatMachineProgress(worker_->Progress())); }

void Application::PrintProgress(bool due) {
  if (ExitCode() > 0) return;
  float total = 100.0f;
  float file = 100.0f;
  if (!worker_->Finished()) {
    total = worker_->TotalPercent();
    file = total == 100.0f ? 100.0f : worker_->FilePercent();
  }
  if (!due && total != 100.0f) return;
  WriteLine(std::string(output::TotalProgressLabel) + FormatPercent(total, decimalSeparator_) + "%" +
            std::string(output::FileProgressLabel) + FormatPercent(file, decimalSeparator_) + "%");
  if (machineProgress_) PrintMachineProgress();
}

std::int32_t Application::ExitCode() const {
  const std::int32_t worker = worker_ ? worker_->Status() : 0;
  if (worker > 0) return worker;
  return status_.load() != 0 ? status_.load() : worker;
}

void Application::PrintNotes() {
  if (!worker_) return;
  for (const auto& note : worker_->Notes()) WriteError(note + std::string(LineEnd));
}

void Application::WriteError(std::string_view text) { WriteStderr(text); }

void Application::PrintFinalReport() {
  // The worker's text, once: taken when the run loop saw the failure, or
  // from the worker once it has ended.
  std::string error = workerErrorText_;
  if (error.empty() && worker_ && worker_->Finished()) error = worker_->ErrorText();
  Write(output::FinalReport(ExitCode(), error));
}

void Application::UserExit() {
  worker_->RequestStop();
  status_.store(output::exit_code::UserExit);
}

bool Application::HandleKeys(std::string& typedLine) {
  for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) {
    if (key != "\r") {
      typedLine += key;
      WriteLine(std::string(LineEnd) + typedLine);
    } else if (typedLine == "e") {
      UserExit();
      return true;
    } else {
      typedLine.clear();
    }
  }
  return false;
}

bool Application::Wait(Clock::time_point until, std::string& typedLine) {
  std::chrono::milliseconds timeout = WaitForever;
  if (until != Clock::time_point::max()) {
    const auto left = until - Clock::now();
    // Rounded up: a wait that ends before its time would only wait again.
    timeout = left.count() > 0 ? std::chrono::ceil<std::chrono::milliseconds>(left) : std::chrono::milliseconds(0);
  }
  // Keys are looked for after a timeout too: a wait that could not watch the console still reads them.
  return WaitForWakeOrKey(wake_, true, timeout) != Wake::Signal && HandleKeys(typedLine);
}

void Application::RunWorker() {
  StartWorker();
  ConsoleInputBegin();
  if (choice_.restore) {
    // The progress lines need restore.disc's total.
    while (!worker_->RestoreListLoaded() && !worker_->Finished() && ExitCode() == 0)
      WaitForWakeOrKey(wake_, false, WaitForever);
  }

  // The loop sleeps until the worker signals its end, a key comes or the
  // next tick is due. A copy shows its first tick even when it ends at
  // once; a restore always shows a progress line, the last one after the
  // loop, and its loop ends once every counted byte is written.
  std::string typedLine;
  bool userStop = false;
  Clock::time_point nextTick = Clock::now();
  auto running = [this] { return !worker_->Finished() && !(choice_.restore && worker_->IsComplete()); };
  for (bool firstPass = !choice_.restore; firstPass || running(); firstPass = false) {
    if (ExitCode() > 0) {
      workerErrorText_ = worker_->ErrorText();
      break;
    }
    const Clock::time_point now = Clock::now();
    const bool due = now >= nextTick;
    if (due) {
      // The next one a period on; after a stall, a period from now rather than a burst.
      nextTick = std::max(nextTick + TickPeriod, now);
      if (!choice_.restore) PrintTick();
    }
    if (choice_.restore) PrintProgress(due);
    if (running() && Wait(nextTick, typedLine)) {
      userStop = true;
      break;
    }
  }

  // All counted bytes are written, but the worker may still be closing its
  // last file, or still be working when restore.disc's total was too small:
  // the report waits for the run's real end, so it never calls an unfinished
  // restore done.
  while (!userStop && !worker_->Finished() && ExitCode() <= 0) {
    if (Wait(Clock::time_point::max(), typedLine)) break;
  }
  // A failure after the last counted byte (in the final flush) comes
  // while the report waits, maybe before the worker has published its
  // text; the text is complete once the status is 99.
  if (workerErrorText_.empty() && ExitCode() > 0 && !worker_->Finished())
    workerErrorText_ = worker_->ErrorText();

  if (choice_.restore) {
    PrintProgress(Clock::now() >= nextTick);
  } else if (machineProgress_ && worker_->Finished() && ExitCode() == 0) {
    PrintMachineProgress();  // the copy's end: the bar reaches it
  }
  ConsoleInputEnd();
}

}  // namespace sv
