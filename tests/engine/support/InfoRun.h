// Runs the built disc report program as a child process, for the tests of
// the programs that know where it is (SARVO_INFO_PATH).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "support/EngineRun.h"

namespace sv::test {

// The report program under test: $SARVO_INFO, else the one this build made.
inline std::string InfoPath() {
  if (const char* info = std::getenv("SARVO_INFO"); info && *info) return info;
  return SARVO_INFO_PATH;
}

inline EngineResult RunInfo(const std::vector<std::string>& args, int timeoutSeconds = 120) {
  EngineOptions options;
  options.program = InfoPath();
  options.timeoutSeconds = timeoutSeconds;
  return RunEngine(args, options);
}

}  // namespace sv::test
