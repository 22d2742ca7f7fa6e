#include "Status.h"

namespace sv {

std::atomic<std::int32_t> ExitStatus{0};

void ResetProcessStatus() {
  ExitStatus.store(0);
}

}  // namespace sv
