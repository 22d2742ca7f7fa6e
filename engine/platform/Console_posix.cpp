// Console layer for POSIX terminals. Key events come from the bytes a
// terminal sends; while a run lasts the terminal is switched to unbuffered
// input without echo, and put back on every way out. The wake signal's
// handle is made in Console_linux.cpp.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <atomic>
#include <cstdint>
#include <ctime>

#include "platform/Console.h"

namespace sv {

namespace {

// The signal that ends a run may arrive on the worker's thread, so the
// flag is a lock-free atomic (safe in a signal handler, and it orders the
// saved settings before it), not a plain sig_atomic_t.
termios savedTerminal{};
std::atomic<bool> terminalChanged{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RestoreTerminal() {
  if (terminalChanged.exchange(false, std::memory_order_acq_rel)) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

extern "C" void OnTerminatingSignal(int signalNumber) {
  RestoreTerminal();  // tcsetattr is async-signal-safe
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Asked once; a terminal that hangs up or fails a read stops being one, so
// that a wait for its keys cannot turn into a spin.
std::atomic<bool> inputGone{false};
bool StdinIsTerminal() {
  static const bool terminal = isatty(STDIN_FILENO) == 1;
  return terminal && !inputGone.load(std::memory_order_relaxed);
}

}  // namespace

void ConsoleInputBegin() {
  if (terminalChanged.load(std::memory_order_acquire) || !StdinIsTerminal()) return;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signalNumber, OnTerminatingSignal);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminalChanged.store(true, std::memory_order_release);
}

void ConsoleInputEnd() { RestoreTerminal(); }

std::uint32_t PendingConsoleEvents() {
  if (!StdinIsTerminal()) return 0;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) == 1 && (input.revents & POLLIN) ? 1u : 0u;
}

bool ReadConsoleEvent(ConsoleEvent& event) {
  if (!StdinIsTerminal()) return false;
  unsigned char byte = 0;
  ssize_t got;
  do {
    got = read(STDIN_FILENO, &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) {
    inputGone = true;
    return false;
  }

  // A terminal sends characters, not keys: give each byte the key that a
  // console would report for it.
  event = ConsoleEvent{};
  event.isKeyEvent = true;
  event.keyDown = true;
  event.ch = byte;
  if (byte == '\n' || byte == '\r') {
    event.ch = '\r';  // ENTER
    event.virtualKey = 0x0D;
  } else if (byte == 0x7F || byte == 0x08) {
    event.ch = 8;  // Backspace
    event.virtualKey = 0x08;
  } else if (byte == '\t') {
    event.virtualKey = 0x09;
  } else if (byte >= 1 && byte <= 26) {
    event.virtualKey = static_cast<std::uint16_t>(0x40 + byte);  // Ctrl+letter
    event.controlState = LeftCtrlPressed;
  }
  return true;
}

Wake WaitForWakeOrKey(WakeSignal& signal, bool keys, std::chrono::milliseconds timeout) {
  // Without its handle (none could be made) the signal is looked for every 50 ms.
  if (signal.NativeHandle() < 0 && (timeout < std::chrono::milliseconds(0) || timeout > std::chrono::milliseconds(50)))
    timeout = std::chrono::milliseconds(50);
  pollfd watched[2] = {{static_cast<int>(signal.NativeHandle()), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = keys && StdinIsTerminal() ? 2 : 1;
  timespec limit{};
  if (timeout.count() >= 0) {
    limit.tv_sec = static_cast<std::time_t>(timeout.count() / 1000);
    limit.tv_nsec = static_cast<long>(timeout.count() % 1000) * 1'000'000L;
  }
  const int ready = ppoll(watched, count, timeout.count() >= 0 ? &limit : nullptr, nullptr);
  if (ready <= 0) return Wake::Timeout;  // a signal handler ran (EINTR): the caller looks again
  if (watched[0].revents & POLLIN) {
    // Drains the handle: the count of an eventfd, the bytes of a pipe.
    std::uint64_t calls = 0;
    [[maybe_unused]] const ssize_t got = read(static_cast<int>(signal.NativeHandle()), &calls, sizeof calls);
    return Wake::Signal;
  }
  if (count == 2 && (watched[1].revents & POLLIN)) return Wake::Key;
  // The terminal hung up or failed: no key can come from it any more.
  if (count == 2 && watched[1].revents != 0) inputGone = true;
  return Wake::Timeout;
}

namespace {

bool WriteAll(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // nobody is listening any more
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool WriteStdout(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

bool WriteStderr(std::string_view text) { return WriteAll(STDERR_FILENO, text); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void SkipStdinLine() {
  char c = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\n' || c == '\r') return;
  }
}

}  // namespace sv
