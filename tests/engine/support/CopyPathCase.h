// Tests that run on each copy path (auto, clone, kernel, plain), on the
// temporary folder and, as root with mkfs.xfs at hand, on a small
// loop-mounted XFS image, where the sharing paths really share.
#pragma once

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "copy/CopyPaths.h"
#include "support/TempFolder.h"

namespace sv::test {

namespace fs = std::filesystem;

// Bytes that never repeat within a file and differ from file to file.
inline std::string Pattern(std::size_t size, std::uint64_t seed) {
  // A linear congruential generator with a full period of 2^64 supplies one 8-byte word per step,
  // so no word comes twice in a file.
  std::string bytes(size, '\0');
  // The product wraps modulo 2^64, and the added 1 keeps seed 0 from starting at state 0.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The last word is cut to fit: with size 10, the second step copies 2 bytes.
    std::memcpy(bytes.data() + i, &state, std::min<std::size_t>(8, size - i));
  }
  return bytes;
}

inline std::string Repeat(const std::string& piece, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += piece;
  return all;
}

// Compares file contents without printing megabytes on a mismatch.
inline testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  // When one string is a prefix of the other, this stops at the shorter length: "abc" against
  // "abcd" reports byte 3.
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected; the first difference is at byte " << at;
}

// Bytes of the file that share their storage with another file.
inline std::uint64_t SharedBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  // A file that cannot be opened counts as sharing nothing.
  if (fd < 0) return 0;
  constexpr unsigned Count = 64;
  // The kernel wants the header and the extent array in one block of memory.
  std::vector<char> buffer(sizeof(fiemap) + Count * sizeof(fiemap_extent));
  std::uint64_t shared = 0, start = 0;
  for (bool last = false; !last;) {
    // The request and the answer use the same buffer, so the previous round's answer is cleared
    // first.
    std::fill(buffer.begin(), buffer.end(), '\0');
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // Flushes the file before mapping, so that data still waiting in the page cache has its
    // extents.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = Count;
    // An empty file, or a file system without FIEMAP, ends here with what was counted so far.
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
      // The final extent of a batch decides whether to ask again, from where it ended: 100 extents
      // take two rounds, 64 and then 36.
      last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
      start = extent.fe_logical + extent.fe_length;
    }
  }
  ::close(fd);
  return shared;
}

enum class Place { Temp, Xfs };

// A small XFS file system on a loop device, made once per test program.
class XfsImage {
 public:
  // The first call builds the image and later calls get the same outcome, a failure included;
  // unmounting waits for program exit.
  static XfsImage& Get() {
    static XfsImage image;
    return image;
  }
  bool Ready() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }
  const fs::path& Mount() const { return mount_; }

  // This body runs before the members are destroyed, so the image is unmounted before `dir_`
  // deletes the folder holding it. A busy mount is detached lazily instead.
  ~XfsImage() {
    if (!Ready()) return;
    if (std::system(("umount '" + mount_.string() + "' 2>/dev/null").c_str()) != 0)
      [[maybe_unused]] int ignored = std::system(("umount -l '" + mount_.string() + "'").c_str());
  }

 private:
  // Each step that fails leaves its reason and returns; an empty reason after the last step means
  // the image is mounted.
  XfsImage() {
    if (::geteuid() != 0) {
      reason_ = "needs root to mount an XFS image";
      return;
    }
    if (std::system("command -v mkfs.xfs >/dev/null 2>&1") != 0) {
      reason_ = "mkfs.xfs is not installed";
      return;
    }
    const fs::path image = dir_.path() / "xfs.img";
    mount_ = dir_.path() / "mnt";
    fs::create_directories(mount_);
    std::error_code error;
    { std::ofstream create(image); }
    fs::resize_file(image, 1ull << 30, error);  // sparse: only what is written takes space
    if (error) {
      reason_ = "cannot make the image file";
      return;
    }
    if (std::system(("mkfs.xfs -q -f '" + image.string() + "' >/dev/null 2>&1").c_str()) != 0) {
      reason_ = "mkfs.xfs failed";
      return;
    }
    if (std::system(("mount -o loop '" + image.string() + "' '" + mount_.string() + "' 2>/dev/null").c_str()) != 0)
      reason_ = "mount -o loop is not allowed here";
  }

  TempFolder dir_;
  fs::path mount_;
  std::string reason_;
};

class CopyPathCase : public testing::TestWithParam<std::tuple<CopyPath, Place>> {
 protected:
  // The skip returns from here with `root_` still empty, which TearDown checks before removing
  // anything.
  void SetUp() override {
    if (place() == Place::Xfs) {
      XfsImage& image = XfsImage::Get();
      if (!image.Ready()) GTEST_SKIP() << image.Reason();
      // All XFS cases share one mount, so the counter gives each its own folder.
      root_ = image.Mount() / ("case-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    } else {
      root_ = temp_.path() / "case";
    }
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  CopyPath path() const { return std::get<0>(GetParam()); }
  Place place() const { return std::get<1>(GetParam()); }
  std::string at(const std::string& name) const { return (root_ / name).string(); }
  // False on the temporary folder even if its file system could share, since that depends on the
  // machine.
  bool shares() const { return place() == Place::Xfs && path() != CopyPath::Plain; }

  TempFolder temp_;
  fs::path root_;
  // Static because GoogleTest builds a new fixture object for each test.
  static inline int counter_ = 0;
};

inline std::string CopyPathCaseName(const testing::TestParamInfo<CopyPathCase::ParamType>& info) {
  // Indexed by the enumerator's value, so the order must follow CopyPath. GoogleTest needs these
  // names unique and without spaces or dashes.
  static const char* const paths[] = {"Auto", "Clone", "Kernel", "Plain"};
  return std::string(paths[static_cast<int>(std::get<0>(info.param))]) +
         (std::get<1>(info.param) == Place::Xfs ? "OnXfs" : "OnTemp");
}

// Every copy path, on the temporary folder and on XFS.
inline auto EachCopyPathAndPlace() {
  // Four paths on two places give eight runs of each test.
  return testing::Combine(testing::Values(CopyPath::Auto, CopyPath::Clone, CopyPath::Kernel, CopyPath::Plain),
                          testing::Values(Place::Temp, Place::Xfs));
}

}  // namespace sv::test
