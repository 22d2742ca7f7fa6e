#include "run/Worker.h"

#include <algorithm>

#include "run/CopyRun.h"
#include "run/Restore.h"

namespace sv {

float Percent(std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done == 0) return 0.0f;
  if (done == total) return 100.0f;
  const long double ratio = static_cast<long double>(done) / static_cast<long double>(total);
  return static_cast<float>(ratio * 100.0L);
}

Worker::Worker(RunChoice choice, CopyPath copyPath) : context_(std::move(choice), copyPath) {}

Worker::~Worker() { RequestStop(); }

void Worker::Start(std::function<void()> changed) {
  context_.SetChanged(std::move(changed));
  thread_ = std::jthread([this] {
    Run();
    finished_.store(true, std::memory_order_release);
    context_.Changed();
  });
}

void Worker::Run() {
  // Failures inside the run are raised with their message and become the
  // status here, in one place.
  try {
    status_.store(RunSteps(), std::memory_order_release);
    MakeDurable();
  } catch (const RunError& failure) {
    Fail(failure);
  } catch (const std::exception& failure) {
    Fail(std::string(failure.what()));
  }
}

std::int32_t Worker::RunSteps() {
  if (const std::int32_t code = context_.CheckStructure(); code != 0) return code;
  if (StopRequested()) return 0;
  if (context_.Choice().restore) return Restore(context_).Run();
  return CopyRun(context_).Run();
}

void Worker::MakeDurable() {
  // A stopped or failed run leaves its files as far as they got, and a
  // structure check that failed wrote nothing.
  if (Status() != 0 || StopRequested()) return;
  context_.Changes().FlushAll(context_.StopToken());
}

void Worker::Fail(const RunError& failure) {
  if (!failure.Fact().empty()) context_.Note(failure.Fact());
  Fail(std::string(failure.what()));
}

void Worker::Fail(const std::string& message) {
  errorText_ = message;
  status_.store(output::exit_code::RunFailed, std::memory_order_release);
  context_.Changed();
}

bool Worker::IsComplete() const {
  const std::uint64_t total = context_.Counters().total.load();
  return total != 0 && context_.Counters().totalDone.load() >= total;
}

float Worker::TotalPercent() const { return Percent(context_.Counters().totalDone.load(), context_.Counters().total.load()); }

float Worker::FilePercent() const { return Percent(context_.Counters().fileDone.load(), context_.Counters().file.load()); }

output::ByteProgress Worker::Progress() const {
  const std::uint64_t total = context_.Counters().total.load();
  // A restore.disc whose total is too small must not give more done than in all.
  return {std::min(context_.Counters().totalDone.load(), total), total};
}

}  // namespace sv
