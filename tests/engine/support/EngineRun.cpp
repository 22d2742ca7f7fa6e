#include "support/EngineRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <cerrno>
#include <fstream>
#include <string_view>

namespace sv::test {

std::string EnginePath() {
  if (const char* engine = std::getenv("SARVO_ENGINE"); engine && *engine) return engine;
  return SARVO_ENGINE_PATH;
}

std::string EngineSees(const std::string& givenFolder, const std::string& rest) {
  const bool windows = EnginePath().ends_with(".exe");
  std::string joined = givenFolder + "/" + rest;
  if (windows) std::replace(joined.begin() + static_cast<std::ptrdiff_t>(givenFolder.size()), joined.end(), '/', '\\');
  return joined;
}

std::string Report(int exitCode) {
  return "\n\rExit Code: " + std::to_string(exitCode) + "\n\rSarvo done!\r\n";
}

namespace {

// The engine's command: an optional launcher (such as an emulator) and the program.
std::vector<std::string> Command(const std::vector<std::string>& args, const EngineOptions& options) {
  std::vector<std::string> command;
  if (const char* launcher = std::getenv("SARVO_ENGINE_LAUNCHER"); launcher && *launcher)
    command.emplace_back(launcher);
  command.push_back(options.program.empty() ? EnginePath() : options.program);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}


}  // namespace

void DrainPipe(int fd, std::string& into, bool& open) {
  char buffer[65536];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0)
    into.append(buffer, static_cast<std::size_t>(got));
  else if (got == 0 || (errno != EINTR && errno != EAGAIN))
    open = false;
}

// The first field of the thread's scheduler statistics: its time on a processor, in ns.
double MainThreadSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long nanoseconds = 0;
  if (!(file >> nanoseconds)) return -1;
  return static_cast<double>(nanoseconds) / 1e9;
}

EngineResult RunEngineOnce(const std::vector<std::string>& args, const EngineOptions& options) {
  EngineResult result;
  int out[2], err[2], in[2] = {-1, -1};
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  int terminal = -1, terminalSlave = -1;
  if (options.terminal) {
    if (openpty(&terminal, &terminalSlave, nullptr, nullptr, nullptr) != 0) return result;
  } else if (pipe(in) != 0) {
    return result;
  }

  const auto command = Command(args, options);
  const pid_t child = fork();
  if (child == 0) {
    if (options.terminal) {
      setsid();
      ioctl(terminalSlave, TIOCSCTTY, 0);
      dup2(terminalSlave, 0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    if (!options.workingFolder.empty() && chdir(options.workingFolder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const auto& item : command) argv.push_back(const_cast<char*>(item.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (!options.terminal) {
    close(in[0]);
    if (!options.stdinText.empty()) {
      [[maybe_unused]] auto written = write(in[1], options.stdinText.data(), options.stdinText.size());
    }
    close(in[1]);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true, typed = options.typed.empty() && options.signalAfter == 0;
  std::optional<std::chrono::steady_clock::time_point> typedAt;
  while (outOpen || errOpen) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (!typed && result.output.find(options.typeAfter) != std::string::npos) {
      if (options.signalAfter != 0) {
        kill(child, options.signalAfter);
      } else {
        [[maybe_unused]] auto written = write(terminal, options.typed.data(), options.typed.size());
      }
      typed = true;
      typedAt = std::chrono::steady_clock::now();
    }
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 50) <= 0) continue;
    if (fds[0].revents) DrainPipe(out[0], result.output, outOpen);
    if (fds[1].revents) DrainPipe(err[0], result.errors, errOpen);
  }
  if (typedAt) result.secondsAfterTyping = std::chrono::duration<double>(std::chrono::steady_clock::now() - *typedAt).count();
  close(out[0]);
  close(err[0]);
  // The ended program stays unreaped until its main thread's time is read.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  result.mainThreadSeconds = MainThreadSeconds(child);
  int status = 0;
  waitpid(child, &status, 0);
  if (terminal >= 0) {
    termios settings{};
    result.terminalRestored = tcgetattr(terminalSlave, &settings) == 0 && (settings.c_lflag & ICANON) &&
                              (settings.c_lflag & ECHO);
    close(terminalSlave);
    close(terminal);
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

namespace {

// The exit code that a complete final report names ("Exit Code: <n>" ...
// "Sarvo done!" CR LF at the end of the output), as the system reports exit
// codes (0 to 255); nothing when the output does not end with a report.
std::optional<int> ReportedExitCode(const std::string& output) {
  constexpr std::string_view done = "Sarvo done!\r\n";
  constexpr std::string_view label = "Exit Code: ";
  if (output.size() < done.size() || output.compare(output.size() - done.size(), done.size(), done) != 0)
    return std::nullopt;
  const auto at = output.rfind(label);
  if (at == std::string::npos) return std::nullopt;
  int code = 0;
  const char* first = output.data() + at + label.size();
  const auto [end, error] = std::from_chars(first, output.data() + output.size(), code);
  if (error != std::errc() || end == first) return std::nullopt;
  return code & 0xFF;
}

}  // namespace

EngineResult RunEngine(const std::vector<std::string>& args, const EngineOptions& options) {
  EngineResult result = RunEngineOnce(args, options);
  // wineserver kills (SIGKILL) a process whose last thread has ended when it
  // has not left within about half a second, which on a busy machine happens
  // after the engine has ended with its exit code and printed its whole
  // report. The Windows exit code is then lost to us, but the report names it.
  // Only a run that died in some other way is run once more. The native
  // engine gets no second chance.
  const char* launcher = std::getenv("SARVO_ENGINE_LAUNCHER");
  if (!launcher || !*launcher || result.signal == 0 || result.timedOut || options.signalAfter != 0) return result;
  if (const auto reported = ReportedExitCode(result.output); reported && result.signal == SIGKILL) {
    std::fprintf(stderr, "[ note ] %s was killed after the engine's report; its exit code is the report's\n",
                 launcher);
    result.exitCode = *reported;
    result.signal = 0;
    return result;
  }
  std::fprintf(stderr, "[ note ] %s ended by signal %d; running the engine once more\n", launcher, result.signal);
  return RunEngineOnce(args, options);
}

}  // namespace sv::test
