// The worker: one background thread that does all file work of a run. It
// owns the run's lifecycle (start, stop, status, counters, notes, the error
// text); the copy run and the restore do the work, on its RunContext.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "copy/CopyPaths.h"
#include "rules/EngineOutput.h"
#include "rules/RunChoice.h"
#include "run/RunContext.h"

namespace sv {

class Worker {
 public:
  // Runs `choice` as the run follows it (RunChoice::Followed).
  explicit Worker(RunChoice choice, CopyPath copyPath = CopyPathFromEnvironment());
  // Asks a running thread to stop and waits for it.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the thread, which runs Run once and then calls `changed`, as it
  // does whenever the run loop has something new to look at: the restore's
  // list read, a failure, the end.
  void Start(std::function<void()> changed = {});
  void RequestStop() { context_.RequestStop(); }
  bool StopRequested() const { return context_.StopRequested(); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // The run's exit code so far: 0 while it goes well; 1 to 4 when the
  // source or the target cannot be used; 99 once it failed (its error text
  // is complete by then).
  std::int32_t Status() const { return status_.load(std::memory_order_acquire); }

  // A restore: restore.disc is read and its total known.
  bool RestoreListLoaded() const { return context_.RestoreListLoaded(); }
  // The bytes counted reach a total that is known.
  bool IsComplete() const;
  float TotalPercent() const;
  float FilePercent() const;
  // Stream-file bytes copied and to copy in all, as the front-ends' progress
  // lines give them (a restore's total is restore.disc's).
  output::ByteProgress Progress() const;
  // The failure's text; complete once Status() is 99.
  const std::string& ErrorText() const { return errorText_; }
  // Facts for standard error, one line each, in the order they came: why a
  // target was refused, the kept files that differ from the source's, the
  // file and the system's reason behind a bare failure text.
  std::vector<std::string> Notes() const { return context_.Notes(); }
  CopyPath Path() const { return context_.Path(); }

  // The thread body: structure check, then the restore or the copy run, and
  // after a run that went well, the flush of everything it changed. The
  // runs raise their failures (RunError); this is where they become the
  // status 99 and the error text. Tests call it without a thread.
  void Run();

  // The run's shared state, for the runs, and for tests that take one step
  // of a run without the thread.
  RunContext& Context() { return context_; }

 private:
  // The run's exit code once its steps are done: 0, or the code of a
  // source or a target that cannot be used.
  std::int32_t RunSteps();
  // Makes everything the run changed durable, unless the run failed or was
  // stopped; raises the failure of a flush.
  void MakeDurable();
  void Fail(const std::string& message);  // stores the text, then the status 99
  void Fail(const RunError& failure);     // the same, with its fact as a note

  RunContext context_;
  std::atomic<std::int32_t> status_{0};
  std::string errorText_;  // complete before status_ becomes 99
  std::atomic<bool> finished_{false};
  std::jthread thread_;  // last: joined before the rest goes
};

// Percentage of done over total as the run loop shows it: 0 when either is 0,
// exactly 100 when they are equal, else done / total x 100 (not capped).
float Percent(std::uint64_t done, std::uint64_t total);

}  // namespace sv
