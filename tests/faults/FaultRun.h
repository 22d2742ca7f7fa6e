// Runs the built engine under injected faults: a file-size limit, another
// user, a preloaded library that stops it at an exact byte, or a kill.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sv::test {

// What the test does when the engine has stopped itself at the fault point:
// let it go on, kill it (SIGKILL), let it go on with a SIGINT or a SIGTERM
// waiting, or type the stop command ("e" and ENTER) and let it go on.
enum class AtPause { Continue, Kill, Interrupt, Terminate, TypeStop };

struct FaultOptions {
  // SARVO_FAULT for the preloaded library (see fault_shim.cpp); empty: no library.
  std::string fault;
  // Largest file the engine may write (RLIMIT_FSIZE); 0: no limit. SIGXFSZ is
  // ignored, so a write past it comes back short, as on a full disk.
  std::uint64_t fileSizeLimit = 0;
  // Run as an unprivileged user (nobody) when the tests run as root, so that
  // file permissions apply to the engine.
  bool unprivileged = false;
  // Called once when the engine stops at the fault point.
  std::function<AtPause()> onPause;
  // Standard input is a pseudo terminal (for AtPause::TypeStop, and for the
  // engine's handling of SIGINT and SIGTERM in a console); else /dev/null.
  bool terminal = false;
  int timeoutSeconds = 300;
};

struct FaultResult {
  int exitCode = -1000;  // when the engine exited by itself
  int signal = 0;        // the signal that ended it, if one did
  bool paused = false;   // it reached the fault point
  bool killed = false;   // the test killed it there
  bool timedOut = false;
  std::string output;
  std::string errors;
};

FaultResult RunFaulted(const std::vector<std::string>& args, const FaultOptions& options);

// True when RunFaulted can switch to an unprivileged user, or needs not.
bool CanRunUnprivileged();
// The user and group the engine runs as with `unprivileged`.
uid_t UnprivilegedUser();
gid_t UnprivilegedGroup();

}  // namespace sv::test
