// Disc restore: every clip listed in restore.disc is rebuilt in place from its
// head, its middle chunk repeated and its end chunk.
#include <limits>

#include "DiscRules.h"
#include "FileOps.h"
#include "RestoreFormat.h"
#include "Worker.h"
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
    status_.store(4, std::memory_order_release);
    return;
  }

  std::string contents;
  if (!ReadWholeFile(description, contents)) throw WorkerError(UnableToOpen(description));
  const RestoreList list = ReadRestoreList(contents, description);
  if (!list.refusal.empty()) throw WorkerError(list.refusal);
  if (!list.hasLines) throw WorkerError(list.problem);
  CheckRestoreSizes(streamDir, description, list.clips);
  counters_.total.store(static_cast<std::uint64_t>(list.total));
  restoreListLoaded_.store(true, std::memory_order_release);
  Changed();

  // The clips before a bad line are rebuilt; the run fails when it gets there.
  for (const RestoreEntry& entry : list.clips) {
    if (!RestoreClip(streamDir, entry)) return;
  }
  if (!list.problem.empty()) throw WorkerError(list.problem);
}

namespace {

// The clip file of a base name in the stream folder: "<base>.m2ts", or the
// entry that matches it without regard to case (a disc's "00001.M2TS").
std::string StreamFileOf(const std::string& streamDir, const std::string& base) {
  const std::string name = base + ".m2ts";
  std::vector<DirEntry> entries;
  std::string folded;
  if (ListDirectory(streamDir, entries)) {
    for (const auto& entry : entries) {
      if (entry.isDirectory) continue;
      if (entry.name == name) return JoinPath(streamDir, name);
      if (folded.empty() && EqualsNoCase(entry.name, name)) folded = entry.name;
    }
  }
  return JoinPath(streamDir, folded.empty() ? name : folded);
}

std::uint64_t SizeOrZero(const std::string& path) {
  const std::int64_t size = FileSizeAt(path);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

void Worker::CheckRestoreSizes(const std::string& streamDir, const std::string& description,
                               const std::vector<RestoreEntry>& clips) const {
  const std::uint64_t fileSystemLimit = MaxFileSizeIn(streamDir);
  for (const RestoreEntry& entry : clips) {
    const auto middleCount = ParseDecimal(entry.middleCount, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
    if (!middleCount || *middleCount <= 1) continue;  // a bad count fails when the clip is reached
    const std::string chunkFolder = JoinPath(streamDir, entry.base);
    const std::string head = JoinPath(chunkFolder, entry.base + ".m2ts");
    const std::uint64_t headSize = SizeOrZero(FileExists(head) ? head : StreamFileOf(streamDir, entry.base));
    const auto size = RebuiltSize(headSize, SizeOrZero(JoinPath(chunkFolder, entry.base + "_2.m2ts")),
                                  static_cast<std::uint64_t>(*middleCount),
                                  SizeOrZero(JoinPath(chunkFolder, entry.base + "_3.m2ts")));
    const std::string line = "Line " + std::to_string(entry.line) + " of \"" + description + "\"";
    if (!size || *size > MaxRestoredClip)
      throw WorkerError(line + " asks for a clip larger than any disc holds");
    if (*size > fileSystemLimit)
      throw WorkerError(line + " asks for a clip larger than the file system of \"" + streamDir + "\" allows");
  }
}

bool Worker::RestoreClip(const std::string& streamDir, const RestoreEntry& entry) {
  const std::string& base = entry.base;
  counters_.file.store(static_cast<std::uint64_t>(entry.size));
  counters_.fileDone.store(0);
  const std::string streamFile = StreamFileOf(streamDir, base);
  const std::string chunkFolder = JoinPath(streamDir, base);
  const std::string head = JoinPath(chunkFolder, base + ".m2ts");
  if (IsLink(chunkFolder)) throw WorkerError("Chunk folder \"" + chunkFolder + "\" is a link");

  // The first restore moves the prepared head into its chunk folder.
  if (!FileExists(head)) {
    if (RenameFile(streamFile, head)) {
      changes_.AddEntry(streamFile);
      changes_.AddEntry(head);
    } else if (const std::string why = LastSystemError(); FileExists(streamFile) && DirectoryExists(chunkFolder)) {
      const std::string moving = "Unable to move file \"" + streamFile + "\" to \"" + head + "\"";
      throw WorkerError(moving, moving + ": " + why);
    }
  }
  if (!FileExists(head)) throw WorkerError(UnableToOpen(head));

  // Creating the clip empties it: it must not be one of its chunks.
  const std::string middle = JoinPath(chunkFolder, base + "_2.m2ts");
  const std::string end = JoinPath(chunkFolder, base + "_3.m2ts");
  if (const auto identity = PathExists(streamFile) ? IdentityOf(streamFile) : std::nullopt) {
    for (const std::string* chunk : {&head, &middle, &end}) {
      if (identity == IdentityOf(*chunk))
        throw WorkerError(UnableToCreate(streamFile),
                          "The clip \"" + streamFile + "\" is its chunk file \"" + *chunk + "\" itself");
    }
  }

  File target;
  if (!target.Create(streamFile))
    throw WorkerError(UnableToCreate(streamFile), FailureFact(UnableToCreate(streamFile), streamFile, target.LastError()));
  changes_.AddEntry(streamFile);
  changes_.AddFile(streamFile);
  if (!ReplayChunkFile(target, streamFile, head, 1)) return false;

  const auto middleCount = ParseDecimal(entry.middleCount, std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
  if (!middleCount) throw WorkerError("\"" + entry.middleCount + "\" is an invalid integer");
  // A count below 1 gives no middle chunk.
  const std::uint64_t count = *middleCount > 0 ? static_cast<std::uint64_t>(*middleCount) : 0;
  if (!ReplayChunkFile(target, streamFile, middle, count)) return false;
  return ReplayChunkFile(target, streamFile, end, 1);
}

bool Worker::ReplayChunkFile(File& target, const std::string& targetPath, const std::string& path,
                             std::uint64_t count) {
  File chunk;
  const std::uint64_t length = OpenSourceStream(chunk, path);
  try {
    return copier_.Copy(chunk, 0, target, length, count);
  } catch (const WorkerError& failure) {
    const std::string text = failure.what();
    if (!failure.Fact().empty()) throw;
    if (text == StreamWriteError) throw WorkerError(text, FailureFact(text, targetPath, target.LastError()));
    if (text == StreamReadError) throw WorkerError(text, FailureFact(text, path, chunk.LastError()));
    throw;
  }
}

}  // namespace sv
