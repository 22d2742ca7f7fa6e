// Runs a program and tells how much processor time it used: all its threads
// together, and its main thread alone (the engine's run loop).
//
// Usage: cputime [--tty] OUTFILE PROGRAM [ARGS...]
//   --tty  the program's standard input is a pseudo-terminal (which nobody
//          types into), so an engine that reads keys from a terminal does so
//
// Writes "<user s> <system s> <main thread s>" to OUTFILE and exits with the
// program's exit status. The main thread's time is read from the kernel's
// scheduler statistics (nanoseconds) once the program has ended but before
// it is reaped, so nothing polls while it runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The first field of /proc/<pid>/task/<pid>/schedstat: time on a processor, in ns.
double MainThreadSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
  unsigned long long nanoseconds = 0;
  if (!(file >> nanoseconds)) return -1;
  return static_cast<double>(nanoseconds) / 1e9;
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool tty = argc > 1 && std::strcmp(argv[1], "--tty") == 0;
  if (tty) ++first;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: cputime [--tty] OUTFILE PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* out = argv[first];

  int terminal = -1;
  if (tty) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      std::perror("cputime: pseudo-terminal");
      return 2;
    }
    terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
      std::perror("cputime: pseudo-terminal");
      return 2;
    }
    // The master stays open in this process: the terminal never hangs up.
  }

  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("cputime: fork");
    return 2;
  }
  if (pid == 0) {
    if (terminal >= 0) {
      dup2(terminal, STDIN_FILENO);
      close(terminal);
    }
    execvp(argv[first + 1], argv + first + 1);
    std::perror("cputime: exec");
    _exit(127);
  }

  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
  }
  const double mainThread = MainThreadSeconds(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);

  std::FILE* file = std::fopen(out, "w");
  if (file == nullptr) {
    std::perror(out);
    return 2;
  }
  std::fprintf(file, "%.4f %.4f %.4f\n", Seconds(usage.ru_utime), Seconds(usage.ru_stime), mainThread);
  std::fclose(file);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
