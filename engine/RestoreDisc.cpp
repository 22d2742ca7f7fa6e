// Disc restore: every clip listed in restore.disc is rebuilt in place from its
// head, its middle chunk repeated and its end chunk.
#include <limits>

#include "DiscRules.h"
#include "RestoreFormat.h"
#include "Worker.h"
#include "Status.h"
#include "TextSplit.h"

namespace sv {

std::optional<std::int64_t> ParseDecimal(std::string_view text, std::int64_t min, std::int64_t max) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size()) return std::nullopt;
  // Accumulate towards the sign so that the minimum itself fits.
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (negative) {
      if (value < (min + digit) / 10) return std::nullopt;
      value = value * 10 - digit;
    } else {
      if (value > (max - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::int64_t ParseInt64OrZero(std::string_view text) {
  return ParseDecimal(text, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())
      .value_or(0);
}

bool IsSafeBaseName(std::string_view base) {
  return !base.empty() && base != "." && base != ".." &&
         base.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

RestoreLineKind ParseRestoreLine(std::string_view line, RestoreEntry& entry) {
  if (line.empty()) return RestoreLineKind::Blank;
  const auto fields = SplitText(line, " ", false);
  if (fields.size() < 3) return RestoreLineKind::TooFewFields;
  entry.base = fields[0];
  entry.middleCount = fields[1];
  entry.size = ParseInt64OrZero(fields[2]);
  return IsSafeBaseName(entry.base) ? RestoreLineKind::Entry : RestoreLineKind::UnsafeName;
}

void Worker::RestoreDisc() {
  const std::string streamDir = JoinPath(JoinPath(job_.sourceDir, "BDMV"), "STREAM");
  const std::string description = JoinPath(streamDir, "restore.disc");
  if (!FileExists(description)) {
    ExitStatus.store(4);
    return;
  }

  try {
    std::string contents;
    if (!ReadWholeFile(description, contents)) throw WorkerError(UnableToOpen(description));
    const RestoreList list = ReadRestoreList(contents, description);
    if (!list.hasLines) throw WorkerError(list.problem);
    counters_.total.store(static_cast<std::uint64_t>(list.total));
    restoreListLoaded_.store(true, std::memory_order_release);
    Changed();

    // The clips before a bad line are rebuilt; the run fails when it gets there.
    for (const RestoreEntry& entry : list.clips) {
      if (!RestoreClip(streamDir, entry)) return;
    }
    if (!list.problem.empty()) throw WorkerError(list.problem);
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
}

bool Worker::RestoreClip(const std::string& streamDir, const RestoreEntry& entry) {
  const std::string& base = entry.base;
  counters_.file.store(static_cast<std::uint64_t>(entry.size));
  counters_.fileDone.store(0);
  const std::string streamFile = JoinPath(streamDir, base + ".m2ts");
  const std::string chunkFolder = JoinPath(streamDir, base);
  const std::string head = JoinPath(chunkFolder, base + ".m2ts");
  if (IsLink(chunkFolder)) throw WorkerError("Chunk folder \"" + chunkFolder + "\" is a link");

  // The first restore moves the prepared head into its chunk folder.
  if (!FileExists(head) && RenameFile(streamFile, head)) {
    changes_.AddEntry(streamFile);
    changes_.AddEntry(head);
  }
  if (!FileExists(head)) throw WorkerError(UnableToOpen(head));

  File target;
  if (!target.Create(streamFile)) throw WorkerError(UnableToCreate(streamFile));
  changes_.AddEntry(streamFile);
  changes_.AddFile(streamFile);
  if (!ReplayChunkFile(target, head, 1)) return false;

  const auto middleCount = ParseDecimal(entry.middleCount, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
  if (!middleCount) throw WorkerError("\"" + entry.middleCount + "\" is an invalid integer");
  // A count below 1 gives no middle chunk.
  const std::uint64_t count = *middleCount > 0 ? static_cast<std::uint64_t>(*middleCount) : 0;
  if (!ReplayChunkFile(target, JoinPath(chunkFolder, base + "_2.m2ts"), count)) return false;
  return ReplayChunkFile(target, JoinPath(chunkFolder, base + "_3.m2ts"), 1);
}

bool Worker::ReplayChunkFile(File& target, const std::string& path, std::uint64_t count) {
  File chunk;
  const std::uint64_t length = OpenSourceStream(chunk, path);
  return copier_.Copy(chunk, 0, target, length, count);
}

}  // namespace sv
