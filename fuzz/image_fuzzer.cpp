// The disc image layer on hostile images: open, walk every folder, read every
// file, as a copy from an image does. It must neither crash nor hang, whatever
// the directories, sizes and extents claim.
//
// Input: a sparse image, so that a seed made from a real UDF image stays
// small. Four bytes (little-endian) give the image's size in 2,048-byte
// blocks (at most 2^20); then records of a four-byte block number and the
// 2,048 bytes of that block (the last one may be short). Blocks no record
// names read as zeros.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/DiscImage.h"

namespace {

constexpr std::size_t UdfBlock = 2048;
constexpr std::uint32_t MaxBlocks = 1u << 20;
constexpr int MaxEntriesVisited = 2000;
constexpr std::int64_t MaxBytesPerFile = 256 * 1024;
// Bytes read for one input in all: a directory of thousands of files that all
// claim the same large extent would otherwise make each input take seconds.
constexpr std::int64_t MaxBytesPerInput = 4 * 1024 * 1024;

std::string ImagePath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sarvo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/image.iso";
  }();
  return path;
}

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteSparseImage(const std::uint8_t* data, std::size_t size) {
  // A new file each time: ext4 writes a file out on close once it was
  // truncated and written again, which would make every input wait for the disk.
  ::unlink(ImagePath().c_str());
  const int fd = ::open(ImagePath().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  const std::uint32_t blocks = size >= 4 ? std::min(Le32(data), MaxBlocks) : 0;
  if (::ftruncate(fd, static_cast<off_t>(blocks) * UdfBlock) != 0) std::abort();
  for (std::size_t at = 4; at + 4 <= size;) {
    const std::uint32_t lba = Le32(data + at);
    at += 4;
    const std::size_t count = std::min(UdfBlock, size - at);
    if (lba < blocks &&
        ::pwrite(fd, data + at, count, static_cast<off_t>(lba) * UdfBlock) != static_cast<ssize_t>(count))
      std::abort();
    at += count;
  }
  ::close(fd);
}

void ReadFile(const sv::DiscImage& image, const std::string& path, std::vector<std::uint8_t>& buffer,
              std::int64_t& budget) {
  sv::ImageFile file;
  if (!file.Open(image, path)) return;
  std::int64_t done = 0;
  while (done < MaxBytesPerFile && budget > 0) {
    const std::int64_t got = file.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (got > static_cast<std::int64_t>(buffer.size())) std::abort();
    if (got <= 0) break;
    done += got;
    budget -= got;
  }
  // The end of the file, where a cut or damaged image usually shows.
  if (file.Size() > 0 && file.Seek(static_cast<std::uint64_t>(file.Size() - 1)))
    if (file.Read(buffer.data(), 16) > 1) std::abort();
}

void Walk(const sv::DiscImage& image, const std::string& folder, int depth, int& visited,
          std::vector<std::uint8_t>& buffer, std::int64_t& budget) {
  std::vector<sv::FolderEntry> entries;
  if (!image.ListFolder(folder, entries)) return;
  if (entries.size() > sv::ImageMaxFolderEntries) std::abort();
  for (const auto& entry : entries) {
    if (++visited > MaxEntriesVisited) return;
    if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find_first_of("/\\:") != std::string::npos)
      std::abort();  // a name that could leave a target folder
    const std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
    if (entry.isFolder) {
      if (depth < sv::ImageMaxDepth) Walk(image, path, depth + 1, visited, buffer, budget);
    } else {
      // Whole reads, as of the navigation files, only of small files: a
      // claimed size of megabytes of zero blocks would only slow the fuzzer.
      std::string contents;
      if (entry.size <= 64 * 1024 && budget > 0) {
        image.ReadWholeFile(path, contents);
        budget -= static_cast<std::int64_t>(entry.size);
      }
      ReadFile(image, path, buffer, budget);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteSparseImage(data, size);
  sv::DiscImage image;
  if (image.Open(ImagePath()) != sv::DiscImage::OpenResult::Ok) return 0;
  static std::vector<std::uint8_t> buffer(64 * 1024);
  int visited = 0;
  std::int64_t budget = MaxBytesPerInput;
  Walk(image, "", 0, visited, buffer, budget);
  image.FolderExists("BDMV/STREAM");
  image.FileSize("BDMV/index.bdmv");
  return 0;
}
