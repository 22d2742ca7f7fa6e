// Console layer for POSIX terminals. Key events come from the bytes a
// terminal sends; while a run lasts the terminal is switched to unbuffered
// input without echo, and put back on every way out.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console.h"

namespace sv {

namespace {

termios savedTerminal{};
volatile std::sig_atomic_t terminalChanged = 0;

void RestoreTerminal() {
  if (terminalChanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalChanged = 0;
  }
}

extern "C" void OnTerminatingSignal(int signalNumber) {
  RestoreTerminal();  // tcsetattr is async-signal-safe
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// Asked once: the run loop polls for keys on every pass.
bool StdinIsTerminal() {
  static const bool terminal = isatty(STDIN_FILENO) == 1;
  return terminal;
}

}  // namespace

void ConsoleInputBegin() {
  if (terminalChanged || !StdinIsTerminal()) return;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  termios raw = savedTerminal;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signalNumber, OnTerminatingSignal);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) terminalChanged = 1;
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
  if (got != 1) return false;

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

void WriteStdout(std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nobody is listening any more
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void SkipStdinLine() {
  char c = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1 || c == '\n' || c == '\r') return;
  }
}

}  // namespace sv
