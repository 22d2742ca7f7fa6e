// The read-ahead of the plain copy loop: pieces in order and whole, never
// more read than it may hold, and a source that ends early or fails mid-range
// reported as a failure after the bytes it gave.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "copy/ReadAhead.h"
#include "support/TempFolder.h"
#include "platform/FileSystem.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sv {
namespace {

std::uint8_t ByteAt(std::uint64_t offset) { return static_cast<std::uint8_t>(offset * 131 + offset / 251); }

// A source of `size` pattern bytes, read in order. From byte `failAt` on it
// gives nothing more: a read that reaches it stops there and the next one
// returns `failResult` (0: the file ended early, -1: a read error).
class FakeSource {
 public:
  explicit FakeSource(std::uint64_t size, std::uint64_t failAt = UINT64_MAX, std::int64_t failResult = -1)
      : size_(size), failAt_(failAt), failResult_(failResult) {}

  ReadAhead::ReadFunction Function() {
    return [this](std::uint8_t* buffer, std::int64_t count) { return Read(buffer, count); };
  }
  int Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits up to two seconds for at least `calls` reads.
  bool WaitForCalls(int calls) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(2), [&] { return calls_ >= calls; });
  }

 private:
  std::int64_t Read(std::uint8_t* buffer, std::int64_t count) {
    std::int64_t result;
    const std::uint64_t end = std::min(size_, failAt_);
    if (position_ >= end) {
      result = position_ >= failAt_ ? failResult_ : 0;
    } else {
      const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), end - position_);
      for (std::uint64_t i = 0; i < n; ++i) buffer[i] = ByteAt(position_ + i);
      position_ += n;
      result = static_cast<std::int64_t>(n);
    }
    {
      std::lock_guard lock(mutex_);
      ++calls_;
    }
    called_.notify_all();
    return result;
  }

  std::uint64_t size_, failAt_;
  std::int64_t failResult_;
  std::uint64_t position_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable called_;
  int calls_ = 0;
};

// Everything the reader hands out, in order, and whether it failed.
struct Drained {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> sizes;
  bool failed = false;
};

Drained Drain(ReadAhead& reader) {
  Drained result;
  for (;;) {
    const ReadAhead::Piece piece = reader.Next();
    if (piece.size == 0) break;
    result.sizes.push_back(piece.size);
    result.bytes.insert(result.bytes.end(), piece.data, piece.data + piece.size);
  }
  result.failed = reader.Failed();
  return result;
}

bool IsPattern(const std::vector<std::uint8_t>& bytes) {
  for (std::uint64_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != ByteAt(i)) return false;
  return true;
}

constexpr std::uint64_t Piece = 1000;

TEST(ReadAheadTest, GivesTheRangeInOrderInWholePieces) {
  struct Case {
    std::uint64_t length;
    std::size_t pieces;
  };
  const Case cases[] = {
      {0, 2}, {1, 2}, {Piece - 1, 2}, {Piece, 2}, {Piece + 1, 2}, {7 * Piece + 3, 1}, {7 * Piece + 3, 2},
      {7 * Piece + 3, 3}, {40 * Piece, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", " + std::to_string(c.pieces) + " pieces");
    FakeSource source(c.length + 5000);  // the range is a part of the file
    std::vector<std::uint8_t> memory(Piece * c.pieces);
    ReadAhead reader(source.Function(), c.length, memory.data(), Piece, c.pieces);
    const Drained got = Drain(reader);
    EXPECT_FALSE(got.failed);
    ASSERT_EQ(got.bytes.size(), c.length);
    EXPECT_TRUE(IsPattern(got.bytes));
    for (std::size_t i = 0; i + 1 < got.sizes.size(); ++i) EXPECT_EQ(got.sizes[i], Piece);
    // Nothing past the range is read.
    EXPECT_EQ(static_cast<std::uint64_t>(source.Calls()), (c.length + Piece - 1) / Piece);
  }
}

TEST(ReadAheadTest, ReadsNoMoreThanItMayHold) {
  for (const std::size_t pieces : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    FakeSource source(100 * Piece);
    std::vector<std::uint8_t> memory(Piece * pieces);
    ReadAhead reader(source.Function(), 100 * Piece, memory.data(), Piece, pieces);
    ASSERT_TRUE(source.WaitForCalls(static_cast<int>(pieces)));
    // Nobody has taken a piece: the reader waits for a buffer. Give it time
    // to go wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source.Calls(), static_cast<int>(pieces));
    // Taking one piece gives back none yet (it is being written); taking the
    // next gives the first back, and one more read follows.
    ASSERT_EQ(reader.Next().size, Piece);
    if (pieces > 1) {
      ASSERT_EQ(reader.Next().size, Piece);
      ASSERT_TRUE(source.WaitForCalls(static_cast<int>(pieces) + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(source.Calls(), static_cast<int>(pieces) + 1);
    }
  }  // the reader is destroyed while it waits for a buffer: it stops and is joined
}

// A source that ends before the range does (a file cut short) or fails in the
// middle of it: every byte it gave comes out, in order, and then the reader
// fails; it never passes for a complete range.
TEST(ReadAheadTest, SourceEndingOrFailingMidRangeFailsAfterItsBytes) {
  struct Case {
    const char* name;
    std::uint64_t failAt;
    std::int64_t failResult;
  };
  const Case cases[] = {
      {"error before the first byte", 0, -1},
      {"end before the first byte", 0, 0},
      {"error on a piece boundary", 3 * Piece, -1},
      {"end inside a piece", 3 * Piece + 17, 0},
      {"error inside a piece", 3 * Piece + 17, -1},
      {"error one byte before the range's end", 10 * Piece - 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source(20 * Piece, c.failAt, c.failResult);
    std::vector<std::uint8_t> memory(Piece * 2);
    ReadAhead reader(source.Function(), 10 * Piece, memory.data(), Piece, 2);
    const Drained got = Drain(reader);
    EXPECT_TRUE(got.failed);
    EXPECT_EQ(got.bytes.size(), c.failAt);
    EXPECT_TRUE(IsPattern(got.bytes));
    // Once failed, it stays empty.
    EXPECT_EQ(reader.Next().size, 0u);
    EXPECT_TRUE(reader.Failed());
  }
}

#ifndef _WIN32
// Drops a file's pages from the page cache, so that the next read of it
// comes from the disk (where the file system keeps it on one).
void Evict(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::fsync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}
#endif

// Uncached reads give the file's bytes, never more than asked, and leave the
// position behind them, from aligned and unaligned places, cold or cached,
// up to a file end off the alignment.
TEST(UncachedReadTest, GivesTheBytesAskedAndMovesOnByThem) {
  test::TempFolder dir;
  const std::uint64_t size = 3 * UncachedAlignment * 1000 + 777;  // ends off the alignment
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(ByteAt(i));
  test::WriteFile(dir / "clip.m2ts", bytes);

  struct Case {
    std::uint64_t at, count;
  };
  const Case cases[] = {
      {0, UncachedAlignment * 1000},             // aligned place and count
      {0, 1'000'001},                            // a count off the alignment
      {UncachedAlignment * 5, 2 * UncachedAlignment * 1000},
      {UncachedAlignment * 1000, size},          // to the file's end and past it
      {size - 777, 777},                         // the tail alone
      {4097, 123'456},                           // an unaligned place reads through the cache
      {size, 10},                                // at the end: nothing
  };
  // Room for the largest count, rounded up: past the file's end the system
  // may fill what was asked with zeros.
  ReadMemory memory(16 << 20);
  for (const bool cold : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cold ? "cold" : "cached") + " at " + std::to_string(c.at) + ", " +
                   std::to_string(c.count) + " bytes");
#ifndef _WIN32
      if (cold) Evict(dir / "clip.m2ts");
#endif
      File file;
      ASSERT_TRUE(file.OpenRead(dir / "clip.m2ts"));
      ASSERT_TRUE(file.Seek(c.at));
      std::uint8_t* out = memory.Data();
      const std::int64_t got = file.ReadUncached(out, static_cast<std::int64_t>(c.count));
      const std::uint64_t expected = std::min(c.count, size - std::min(c.at, size));
      ASSERT_EQ(got, static_cast<std::int64_t>(expected));
      EXPECT_EQ(std::memcmp(out, bytes.data() + std::min(c.at, size), expected), 0);
      // The position stands behind the bytes read: the next read goes on there.
      std::uint8_t next = 0;
      const std::int64_t more = file.Read(&next, 1);
      if (c.at + expected < size) {
        ASSERT_EQ(more, 1);
        EXPECT_EQ(next, ByteAt(c.at + expected));
      } else {
        EXPECT_EQ(more, 0);
      }
    }
  }
}

}  // namespace
}  // namespace sv
