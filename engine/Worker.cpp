#include "Worker.h"

#include "Status.h"
#include "TextSplit.h"

namespace sv {

std::string UnableToOpen(const std::string& path) { return "Unable to open file \"" + path + "\""; }
std::string UnableToCreate(const std::string& path) { return "Unable to create file \"" + path + "\""; }
std::string UnableToFlushFile(const std::string& path) { return "Unable to flush file \"" + path + "\""; }
std::string UnableToFlushFolder(const std::string& path) { return "Unable to flush folder \"" + path + "\""; }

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

Worker::Worker() = default;

// The thread is detached in Start, so nothing waits for it here.
Worker::~Worker() = default;

void Worker::Start() {
  thread_ = std::thread([this] { RunAndFinish(); });
  thread_.detach();
}

void Worker::RunAndFinish() {
  Run();
  finished_.store(true, std::memory_order_release);
}

void Worker::Run() {
  if (CheckStructure() && !StopRequested.load()) {
    if (RestoreMode) {
      if (StructureOk == 1) RestoreDisc();
    } else if (PrepareTarget() && StructureOk == 1) {
      CopyStructure();
    }
  }
  MakeDurable();
  PublishLastErrorText(ErrorText);
}

void Worker::MakeDurable() {
  // A stopped or failed run leaves its files as far as they got, and a
  // structure check that failed wrote nothing.
  if (ExitStatus.load() != 0 || StopRequested.load()) return;
  try {
    Changes.FlushAll(StopRequested);
  } catch (const WorkerError& failure) {
    Fail(failure.what());
  }
}

void Worker::Fail(const std::string& message) {
  ErrorText = message;
  ExitStatus.store(99, std::memory_order_release);
}

bool Worker::IsComplete() const {
  const std::uint64_t total = TotalBytes.load();
  return total != 0 && TotalDone.load() >= total;
}

float Worker::GetTotalPercent() {
  TotalPercent = Percent(TotalDone.load(), TotalBytes.load());
  return TotalPercent;
}

float Worker::GetFilePercent() {
  FilePercent = Percent(FileDone.load(), FileBytes.load());
  return FilePercent;
}

void Worker::SetPlaylistNumbers(const std::string& text) {
  if (!text.empty()) PlaylistNumbers = SplitText(text, ",", true);
}

void Worker::SetClipNumbers(const std::string& text) {
  if (!text.empty()) ClipNumbers = SplitText(text, ",", true);
}

}  // namespace sv
