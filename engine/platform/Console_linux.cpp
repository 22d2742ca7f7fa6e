// The console layer's Linux calls: the wake signal is an eventfd, whose one
// read drains every notification since the last.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/Console.h"

namespace sv {

WakeSignal::WakeSignal() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

void WakeSignal::Notify() {
  const std::uint64_t one = 1;
  ssize_t written;
  do {
    written = write(static_cast<int>(handle_), &one, sizeof one);
  } while (written < 0 && errno == EINTR);
}

}  // namespace sv
