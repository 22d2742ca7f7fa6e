#include "Status.h"

#include <mutex>

namespace sv {

std::atomic<std::int32_t> ExitStatus{0};

namespace {
std::mutex lastErrorMutex;
std::string lastErrorText;
}  // namespace

void PublishLastErrorText(const std::string& text) {
  std::lock_guard lock(lastErrorMutex);
  lastErrorText = text;
}

std::string LastErrorTextOrEmpty() {
  std::lock_guard lock(lastErrorMutex);
  return lastErrorText;
}

void ResetProcessStatus() {
  ExitStatus.store(0);
  PublishLastErrorText({});
}

}  // namespace sv
