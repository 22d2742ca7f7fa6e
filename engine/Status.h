// Process-wide values shared by the application thread and the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sv {

// The engine's status and the process exit code; above 0 is a failure.
// Writes of 99 are release stores that follow the worker's error text.
extern std::atomic<std::int32_t> ExitStatus;

// The worker's final error text. It is written once, by the worker, as the
// last step of its run, and read through LastErrorTextOrEmpty so a reader
// never sees it half written.
void PublishLastErrorText(const std::string& text);
std::string LastErrorTextOrEmpty();

// Clears both values; only for tests that run several engines in one process.
void ResetProcessStatus();

}  // namespace sv
