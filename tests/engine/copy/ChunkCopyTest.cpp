// The chunk copier on each copy path: each gives the plain loop's bytes,
// counts the same progress, stops and fails the same way; on XFS the sharing
// paths really share.
#include <signal.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/vfs.h>

#include <gtest/gtest.h>

#include <optional>

#include "copy/ChunkCopy.h"
#include "copy/RunError.h"
#include "support/CopyPathCase.h"
#include "support/TempFolder.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::CopyPathCase;
using test::Pattern;
using test::ReadFile;
using test::SameBytes;
using test::SharedBytes;
using test::WriteFile;

// Page cache figures of one file, from the cachestat call (Linux 6.5 on),
// which the C library does not wrap yet.
struct PageCacheState {
  std::uint64_t cached = 0, dirty = 0, underWriteback = 0, evicted = 0, recentlyEvicted = 0;
};
std::optional<PageCacheState> PageCacheOf(const std::string& path) {
#ifndef __NR_cachestat
  constexpr long __NR_cachestat = 451;  // the same number on every architecture
#endif
  struct {
    std::uint64_t offset = 0, length = 0;  // 0: up to the end of the file
  } range;
  PageCacheState state;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  const long result = ::syscall(__NR_cachestat, fd, &range, &state, 0);
  ::close(fd);
  if (result != 0) return std::nullopt;
  return state;
}

class ChunkCopyTest : public CopyPathCase {
 protected:
  // A chunk copier of the path under test, with its own counters and stop.
  struct Copier {
    explicit Copier(CopyPath path) : copier(path, stop.get_token(), counters) {}
    // Copies `length` bytes of `source` from `offset` into a new file at `target`.
    bool ToNewFile(File& source, std::uint64_t offset, std::uint64_t length, const std::string& target) {
      File file;
      if (!file.Create(target)) throw RunError(UnableToCreate(target));
      return copier.Copy(source, offset, file, length);
    }
    std::stop_source stop;
    CopyCounters counters;
    ChunkCopier copier;
  };

};

// Chunks starting on and off the block grid, ending at the source's end or
// inside it, longer than one piece and empty: each is the source's bytes, and
// the source stands right behind the chunk afterwards, as the restore
// preparation needs for its next chunk.
TEST_P(ChunkCopyTest, ChunksAreTheSourceBytesFromAnyPlace) {
  const std::uint64_t size = CopyPieceSize + 40'000;
  const std::string bytes = Pattern(size, 1);
  WriteFile(at("source.m2ts"), bytes);
  struct Case {
    std::uint64_t start, length;
  };
  const Case cases[] = {
      {0, size},                      // whole pieces, then a tail at the source's end
      {0, CopyPieceSize + 10'000},        // whole pieces, then a rest inside the source
      {6'144, 50'000},                // off the block grid
      {CopyPieceSize, 40'000},            // on the grid, a tail at the end
      {CopyPieceSize + 4'096, 1'000},     // on the grid, shorter than a block
      {0, 0},
  };
  Copier copier(path());
  File source;
  ASSERT_TRUE(source.OpenRead(at("source.m2ts")));
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string target = at("chunk" + std::to_string(i));
    EXPECT_TRUE(copier.ToNewFile(source, c.start, c.length, target));
    EXPECT_TRUE(SameBytes(ReadFile(target), bytes.substr(c.start, c.length))) << "case " << i;
    if (c.length > 0) {
      EXPECT_EQ(FilePosition(source), static_cast<std::int64_t>(c.start + c.length)) << "case " << i;
    }
    counted += c.length;
    EXPECT_EQ(copier.counters.totalDone.load(), counted) << "case " << i;
  }
  EXPECT_EQ(copier.counters.fileDone.load(), counted);
  const std::uint64_t shared = SharedBytes(at("chunk0"));
  if (shares())
    EXPECT_GE(shared, size - size % 4096);
  else
    EXPECT_EQ(shared, 0u);
}

TEST_P(ChunkCopyTest, SourceEndingEarlyIsAReadErrorAfterAllItHad) {
  const std::string bytes = Pattern(3 * BlockSize + 100, 14);
  WriteFile(at("source.m2ts"), bytes);
  Copier copier(path());
  File source;
  ASSERT_TRUE(source.OpenRead(at("source.m2ts")));
  try {
    copier.ToNewFile(source, 0, CopyPieceSize, at("short"));  // more than the file holds
    FAIL() << "no failure raised";
  } catch (const RunError& failure) {
    EXPECT_STREQ(failure.what(), "Stream read error");
  }
  EXPECT_TRUE(SameBytes(ReadFile(at("short")), bytes));
}

// A file size limit makes every write past it short, as a full disk would.
TEST_P(ChunkCopyTest, ShortWriteIsAWriteError) {
  const std::string bytes = Pattern(4'000'000, 15);
  WriteFile(at("source.m2ts"), bytes);
  Copier copier(path());
  File source;
  ASSERT_TRUE(source.OpenRead(at("source.m2ts")));

  constexpr rlim_t Limit = 3'000'000;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = Limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string message;
  try {
    copier.ToNewFile(source, 0, bytes.size(), at("limited"));
  } catch (const RunError& failure) {
    message = failure.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(message, "Stream write error");
  EXPECT_LE(fs::file_size(at("limited")), Limit);
  const std::string written = ReadFile(at("limited"));
  EXPECT_TRUE(SameBytes(written, bytes.substr(0, written.size())));
}

// Whatever path writes the bytes also starts their way to the disk: a long
// restore keeps the disk busy while it copies instead of leaving the whole
// disc in dirty pages for a later flush.
TEST_P(ChunkCopyTest, WrittenBytesAreOnTheirWayToTheDisk) {
  if (shares()) GTEST_SKIP() << "shared ranges write no pages";
  struct statfs volume {};
  ASSERT_EQ(::statfs(root_.c_str(), &volume), 0);
  if (volume.f_type == TMPFS_MAGIC) GTEST_SKIP() << "a file system in memory writes nothing back";
  const std::string bytes = Pattern(CopyPieceSize, 16);
  WriteFile(at("source.m2ts"), bytes);
  Copier copier(path());
  File source;
  ASSERT_TRUE(source.OpenRead(at("source.m2ts")));
  ASSERT_TRUE(copier.ToNewFile(source, 0, bytes.size(), at("written")));

  const auto state = PageCacheOf(at("written"));
  if (!state) GTEST_SKIP() << "the kernel has no cachestat call";
  const std::uint64_t pages = bytes.size() / 4096;
  // Left alone, all of them would stay dirty for half a minute; allow a few
  // for a flush that is slow to pick up the last piece.
  EXPECT_LE(state->dirty, pages / 16) << state->dirty << " of " << pages << " pages are still dirty";
}

INSTANTIATE_TEST_SUITE_P(Paths, ChunkCopyTest, test::EachCopyPathAndPlace(), test::CopyPathCaseName);

// The chunk copier on the plain path: from any offset, repeated, stopped,
// and a source that ends early.
class ChunkCopyPlainTest : public testing::Test {
 protected:
  void SetUp() override {
    source = dir / "source.m2ts";
    bytes.assign(3 * BlockSize + 100, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    test::WriteFile(source, bytes);
    ASSERT_TRUE(in.OpenRead(source));
  }
  bool CopyTo(const std::string& target, std::uint64_t offset, std::uint64_t length, std::uint64_t repeat = 1) {
    File out;
    if (!out.Create(target)) throw RunError(UnableToCreate(target));
    return copier.Copy(in, offset, out, length, repeat);
  }
  TempFolder dir;
  std::string source, bytes;
  File in;
  std::stop_source stop;
  CopyCounters counters;
  ChunkCopier copier{CopyPath::Plain, stop.get_token(), counters};
};

TEST_F(ChunkCopyPlainTest, CopiesFromTheOffsetAndCountsEveryByte) {
  EXPECT_TRUE(CopyTo(dir / "a", 0, BlockSize + 10));
  EXPECT_TRUE(CopyTo(dir / "b", BlockSize + 10, 20));
  EXPECT_TRUE(CopyTo(dir / "c", 5, 7, 3));
  EXPECT_EQ(test::ReadFile(dir / "a"), bytes.substr(0, BlockSize + 10));
  EXPECT_EQ(test::ReadFile(dir / "b"), bytes.substr(BlockSize + 10, 20));
  EXPECT_EQ(test::ReadFile(dir / "c"), bytes.substr(5, 7) + bytes.substr(5, 7) + bytes.substr(5, 7));
  EXPECT_EQ(counters.totalDone.load(), BlockSize + 10 + 20 + 21);
  EXPECT_EQ(counters.fileDone.load(), BlockSize + 10 + 20 + 21);
}

TEST_F(ChunkCopyPlainTest, StopBeforeTheFirstBlockLeavesAnEmptyFile) {
  stop.request_stop();
  EXPECT_FALSE(CopyTo(dir / "stopped", 0, 2 * BlockSize));
  EXPECT_TRUE(std::filesystem::exists(dir / "stopped"));
  EXPECT_EQ(std::filesystem::file_size(dir / "stopped"), 0u);
}

TEST_F(ChunkCopyPlainTest, ReplacesAnExistingTarget) {
  test::WriteFile(dir / "t", std::string(5 * BlockSize, 'x'));
  EXPECT_TRUE(CopyTo(dir / "t", 0, 10));
  EXPECT_EQ(std::filesystem::file_size(dir / "t"), 10u);
}

TEST_F(ChunkCopyPlainTest, SourceEndingEarlyIsAReadErrorNotASpin) {
  try {
    CopyTo(dir / "short", 0, 10 * BlockSize);  // more than the file holds
    FAIL() << "no failure raised";
  } catch (const RunError& failure) {
    EXPECT_STREQ(failure.what(), "Stream read error");
  }
}

}  // namespace
}  // namespace sv
