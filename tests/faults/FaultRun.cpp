#include "FaultRun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "support/EngineRun.h"

namespace sv::test {

namespace {

constexpr uid_t Nobody = 65534;

// Only async-signal-safe calls and exec from here on.
[[noreturn]] void StartChild(const std::vector<std::string>& command, const FaultOptions& options, int terminal,
                             int out, int err) {
  if (options.terminal) {
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(terminal, 0);
  } else {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
  }
  dup2(out, 1);
  dup2(err, 2);
  for (int fd = 3; fd < 256; ++fd) close(fd);
  if (options.fileSizeLimit > 0) {
    signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (options.unprivileged && geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(UnprivilegedGroup()) != 0 || setuid(UnprivilegedUser()) != 0) _exit(124);
  }
  std::vector<char*> argv;
  for (const auto& item : command) argv.push_back(const_cast<char*>(item.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

uid_t UnprivilegedUser() { return Nobody; }
gid_t UnprivilegedGroup() { return Nobody; }

bool CanRunUnprivileged() {
  if (geteuid() != 0) return true;
  const pid_t child = fork();
  // The engine must be reachable for that user too: a build inside a private
  // folder (mode 0700, as mktemp makes them) is not.
  const std::string engine = EnginePath();
  if (child == 0) _exit(setgid(Nobody) == 0 && setuid(Nobody) == 0 && access(engine.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

FaultResult RunFaulted(const std::vector<std::string>& args, const FaultOptions& options) {
  FaultResult result;
  std::vector<std::string> command{EnginePath()};
  command.insert(command.end(), args.begin(), args.end());

  // The environment is prepared here: after fork only async-signal-safe calls.
  const char* asan = getenv("ASAN_OPTIONS");
  const bool hadAsanOptions = asan != nullptr;
  const std::string asanOptions = asan ? asan : "";
  if (!options.fault.empty()) {
    setenv("SARVO_FAULT", options.fault.c_str(), 1);
    setenv("LD_PRELOAD", SARVO_FAULT_SHIM, 1);
    // A sanitized engine would otherwise refuse a library loaded before its runtime.
    setenv("ASAN_OPTIONS", (asanOptions + (asanOptions.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  }

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  int terminal = -1, terminalSlave = -1;
  if (options.terminal && openpty(&terminal, &terminalSlave, nullptr, nullptr, nullptr) != 0) return result;
  const pid_t child = fork();
  if (child == 0) StartChild(command, options, terminalSlave, out[1], err[1]);
  if (terminalSlave >= 0) close(terminalSlave);
  if (!options.fault.empty()) {
    unsetenv("SARVO_FAULT");
    unsetenv("LD_PRELOAD");
    if (hadAsanOptions)
      setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }
  close(out[1]);
  close(err[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true, running = true;
  int status = 0;
  while (running || outOpen || errOpen) {
    if (running && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      result.timedOut = true;
    }
    if (running) {
      const pid_t changed = waitpid(child, &status, WNOHANG | WUNTRACED);
      if (changed == child && WIFSTOPPED(status)) {
        result.paused = true;
        const AtPause next = options.onPause ? options.onPause() : AtPause::Continue;
        if (next == AtPause::Kill) {
          kill(child, SIGKILL);
          result.killed = true;
          continue;
        }
        if (next == AtPause::Interrupt) kill(child, SIGINT);
        if (next == AtPause::Terminate) kill(child, SIGTERM);
        if (next == AtPause::TypeStop && terminal >= 0) {
          [[maybe_unused]] const auto typed = write(terminal, "e\r", 2);
        }
        kill(child, SIGCONT);
        continue;
      }
      if (changed == child) running = false;
    }
    pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, running ? 5 : 50) <= 0) continue;
    if (fds[0].revents) DrainPipe(out[0], result.output, outOpen);
    if (fds[1].revents) DrainPipe(err[0], result.errors, errOpen);
  }
  if (terminal >= 0) close(terminal);
  close(out[0]);
  close(err[0]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace sv::test
