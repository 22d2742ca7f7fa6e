/*
 * Predicts how many bytes a run writes, from the sizes of the source files without reading their
 * contents. BytesWritten gets each size through ClipSize or SsifSize, has ClipBytesWritten turn it
 * into the amount written, and adds the amounts up. A file that cannot be measured counts as 0, so
 * the total can be too low but the sum never fails.
 */
#include "rules/ClipBytes.h"

#include <algorithm>

#include "platform/PlainName.h"
#include "rules/RestoreList.h"

namespace sv {

std::uint64_t PreparedBytes(std::uint64_t clipSize) {
  if (clipSize <= CutThreshold) return clipSize;
  // Head and middle take RestoreChunkSize each; the end chunk runs from EndChunkOffset to the end
  // of the clip.
  return 2 * RestoreChunkSize + clipSize - EndChunkOffset(clipSize);
}

std::uint64_t ClipBytesWritten(std::uint64_t clipSize, bool prepareRestore) {
  return prepareRestore ? PreparedBytes(clipSize) : std::min(clipSize, HeadSize);
}

namespace {

std::uint64_t FileSizeIn(const SourceTree& tree, const std::string& folder, const std::string& name) {
  if (!IsPlainName(name)) return 0;  // never joined into a path
  SourceFile file;
  if (!file.Open(tree, JoinPath(folder, name))) return 0;
  const std::int64_t size = file.Size();
  // A negative size cast to unsigned would become an enormous count and spoil the sum.
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::string StreamFolderOf(const std::string& source) { return JoinPath(JoinPath(source, "BDMV"), "STREAM"); }

}  // namespace

std::uint64_t ClipSize(const SourceTree& tree, const std::string& source, const std::string& clip) {
  return FileSizeIn(tree, StreamFolderOf(source), clip);
}

std::uint64_t SsifSize(const SourceTree& tree, const std::string& source, const std::string& ssif) {
  return FileSizeIn(tree, JoinPath(StreamFolderOf(source), "SSIF"), ssif);
}

std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           bool prepareRestore) {
  std::uint64_t bytes = 0;
  // A clip listed twice is counted twice, so the list should hold each one once.
  for (const auto& clip : clips) bytes += ClipBytesWritten(ClipSize(tree, source, clip), prepareRestore);
  return bytes;
}

std::uint64_t BytesWritten(const SourceTree& tree, const std::string& source, const std::vector<std::string>& clips,
                           const std::vector<std::string>& ssif, bool prepareRestore) {
  std::uint64_t bytes = BytesWritten(tree, source, clips, prepareRestore);
  for (const auto& file : ssif) bytes += ClipBytesWritten(SsifSize(tree, source, file), prepareRestore);
  return bytes;
}

}  // namespace sv
