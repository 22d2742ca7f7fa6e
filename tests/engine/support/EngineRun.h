// Runs the built engine as a child process and collects what it writes.
#pragma once

#include <string>
#include <vector>

namespace sv::test {

struct EngineResult {
  int exitCode = -1000;  // the exit status as the system reports it (0 to 255 here)
  std::string output;    // standard output, byte for byte
  std::string errors;    // standard error
  bool timedOut = false;
  int signal = 0;                  // the signal that ended the engine, if one did
  bool terminalRestored = false;   // with a terminal: it is line-buffered and echoing again
  // Processor time of the program's main thread (the engine's run loop), in
  // seconds, read from /proc once it has ended; -1 where /proc cannot tell.
  double mainThreadSeconds = -1;
  // From typing (or the signal) to the end of the output, in seconds; -1 when nothing was typed.
  double secondsAfterTyping = -1;
};

struct EngineOptions {
  std::string workingFolder;  // empty: the test's own
  std::string stdinText;         // written to a pipe that is then closed
  // Run with a pseudo terminal as standard input, and type `typed` into it
  // once the output holds `typeAfter`.
  bool terminal = false;
  std::string typeAfter;
  std::string typed;
  int signalAfter = 0;  // instead of typing, send this signal once the output holds `typeAfter`
  std::string program;  // empty: the engine under test
  int timeoutSeconds = 120;
};

// The engine under test: $SARVO_ENGINE, else the one this build made.
std::string EnginePath();

EngineResult RunEngine(const std::vector<std::string>& args, const EngineOptions& options = {});

// A path as the engine builds it from a folder it was given: the folder as
// given, then the rest joined with the engine's own separator ("\\" for a
// Windows engine).
std::string EngineSees(const std::string& givenFolder, const std::string& rest);

// Appends what one read of `fd` gives to `into`; clears `open` at its end or on an error.
void DrainPipe(int fd, std::string& into, bool& open);

// The final report as the engine prints it for a run without error text.
std::string Report(int exitCode);

}  // namespace sv::test
