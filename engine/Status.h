// Process-wide values shared by the application thread and the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sv {

// The engine's status and the process exit code; above 0 is a failure.
// Writes of 99 are release stores that follow the worker's error text.
extern std::atomic<std::int32_t> ExitStatus;

// Clears it; only for tests that run several engines in one process.
void ResetProcessStatus();

}  // namespace sv
