#include "run/Worker.h"

#include <algorithm>

#include "platform/TextSplit.h"

namespace sv {

std::string BaseName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

float Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done == 0) return 0.0f;
  if (done == total) return 100.0f;
  const long double ratio = static_cast<long double>(done) / static_cast<long double>(total);
  return static_cast<float>(ratio * 100.0L);
}

Worker::Worker(RunChoice choice, CopyPath copyPath)
    : choice_(choice.Followed()), copier_(copyPath, stop_.get_token(), counters_) {}

Worker::~Worker() { RequestStop(); }

void Worker::Start(std::function<void()> changed) {
  changed_ = std::move(changed);
  thread_ = std::jthread([this] {
    Run();
    finished_.store(true, std::memory_order_release);
    Changed();
  });
}

void Worker::Changed() const {
  if (changed_) changed_();
}

void Worker::Run() {
  // Failures inside the run are raised with their message and become the
  // status here, in one place.
  try {
    if (const std::int32_t code = CheckStructure(); code != 0) {
      status_.store(code, std::memory_order_release);
    } else if (!StopRequested()) {
      if (choice_.restore) {
        // A restore writes into the prepared folder: that is its target.
        if (LockTarget(choice_.source) && TargetFoldersAreOwn(choice_.source)) {
          RefuseLinkedFoldersIn(JoinPath(JoinPath(choice_.source, "BDMV"), "STREAM"));
          RestoreDisc();
        } else {
          status_.store(output::exit_code::NoTarget, std::memory_order_release);
        }
      } else if (const auto target = PrepareTarget()) {
        CopyRun(*target);
      } else {
        status_.store(output::exit_code::NoTarget, std::memory_order_release);
      }
    }
    MakeDurable();
  } catch (const RunError& failure) {
    Fail(failure);
  } catch (const std::exception& failure) {
    Fail(std::string(failure.what()));
  }
}

void Worker::MakeDurable() {
  // A stopped or failed run leaves its files as far as they got, and a
  // structure check that failed wrote nothing.
  if (Status() != 0 || StopRequested()) return;
  changes_.FlushAll(stop_.get_token());
}

void Worker::Fail(const RunError& failure) {
  if (!failure.Fact().empty()) Note(failure.Fact());
  Fail(std::string(failure.what()));
}

void Worker::Note(const std::string& line) {
  std::lock_guard lock(notesMutex_);
  notes_.push_back(line);
}

std::vector<std::string> Worker::Notes() const {
  std::lock_guard lock(notesMutex_);
  return notes_;
}

void Worker::Fail(const std::string& message) {
  errorText_ = message;
  status_.store(output::exit_code::RunFailed, std::memory_order_release);
  Changed();
}

bool Worker::IsComplete() const {
  const std::uint64_t total = counters_.total.load();
  return total != 0 && counters_.totalDone.load() >= total;
}

float Worker::TotalPercent() const { return Percent(counters_.totalDone.load(), counters_.total.load()); }

float Worker::FilePercent() const { return Percent(counters_.fileDone.load(), counters_.file.load()); }

output::ByteProgress Worker::Progress() const {
  const std::uint64_t total = counters_.total.load();
  // A restore.disc whose total is too small must not give more done than in all.
  return {std::min(counters_.totalDone.load(), total), total};
}

}  // namespace sv
