// The copy paths: each gives the plain loop's bytes, counts the same progress,
// stops and fails the same way; on XFS the sharing paths really share.
// Cases run on the temporary folder and, as root with mkfs.xfs at hand, on a
// small loop-mounted XFS image.
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "copy/StructureCopy.h"
#include "run/Restore.h"
#include "run/Worker.h"
#include "support/TempDir.h"
#include "copy/CopyPaths.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Bytes that never repeat within a file and differ from file to file.
std::string Pattern(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::memcpy(bytes.data() + i, &state, std::min<std::size_t>(8, size - i));
  }
  return bytes;
}

std::string Repeat(const std::string& piece, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += piece;
  return all;
}

// Compares file contents without printing megabytes on a mismatch.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                     << " were expected; the first difference is at byte " << at;
}

// Bytes of the file that share their storage with another file.
std::uint64_t SharedBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  constexpr unsigned Count = 64;
  std::vector<char> buffer(sizeof(fiemap) + Count * sizeof(fiemap_extent));
  std::uint64_t shared = 0, start = 0;
  for (bool last = false; !last;) {
    std::fill(buffer.begin(), buffer.end(), '\0');
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = Count;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) break;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& extent = map->fm_extents[i];
      if (extent.fe_flags & FIEMAP_EXTENT_SHARED) shared += extent.fe_length;
      last = (extent.fe_flags & FIEMAP_EXTENT_LAST) != 0;
      start = extent.fe_logical + extent.fe_length;
    }
  }
  ::close(fd);
  return shared;
}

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

TEST(CopyPathTest, NamesAndTheEnvironmentVariable) {
  const std::vector<std::pair<std::string, CopyPath>> cases = {
      {"auto", CopyPath::Auto}, {"clone", CopyPath::Clone}, {"kernel", CopyPath::Kernel}, {"plain", CopyPath::Plain},
      {"", CopyPath::Auto},     {"Plain", CopyPath::Auto},  {"plain ", CopyPath::Auto}, {"fast", CopyPath::Auto}};
  for (const auto& [text, path] : cases) EXPECT_EQ(ParseCopyPath(text), path) << '"' << text << '"';

  const char* before = std::getenv(CopyPathVariable);
  const std::string saved = before ? before : "";
  ::setenv(CopyPathVariable, "kernel", 1);
  EXPECT_EQ(Worker(RunChoice{}).Path(), CopyPath::Kernel);
  ::unsetenv(CopyPathVariable);
  EXPECT_EQ(Worker(RunChoice{}).Path(), CopyPath::Auto);
  if (before) ::setenv(CopyPathVariable, saved.c_str(), 1);
}

enum class Place { Temp, Xfs };

// A small XFS file system on a loop device, made once per test program.
class XfsImage {
 public:
  static XfsImage& Get() {
    static XfsImage image;
    return image;
  }
  bool Ready() const { return reason_.empty(); }
  const std::string& Reason() const { return reason_; }
  const fs::path& Mount() const { return mount_; }

  ~XfsImage() {
    if (!Ready()) return;
    if (std::system(("umount '" + mount_.string() + "' 2>/dev/null").c_str()) != 0)
      [[maybe_unused]] int ignored = std::system(("umount -l '" + mount_.string() + "'").c_str());
  }

 private:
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

  TempDir dir_;
  fs::path mount_;
  std::string reason_;
};

class FastCopyTest : public testing::TestWithParam<std::tuple<CopyPath, Place>> {
 protected:
  void SetUp() override {
    if (place() == Place::Xfs) {
      XfsImage& image = XfsImage::Get();
      if (!image.Ready()) GTEST_SKIP() << image.Reason();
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
  bool shares() const { return place() == Place::Xfs && path() != CopyPath::Plain; }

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

  // A prepared folder with one clip per entry of `clips` (head, middle and
  // its count, end) and its restore.disc; returns what each clip must become.
  struct Clip {
    std::string base;
    std::string head, middle, end;
    int count;
    std::string Restored() const { return head + Repeat(middle, count) + end; }
  };
  std::uint64_t Prepare(const std::vector<Clip>& clips) const {
    const fs::path stream = root_ / "Prepared/BDMV/STREAM";
    for (const char* folder : {"BDMV/CLIPINF", "BDMV/PLAYLIST"}) fs::create_directories(root_ / "Prepared" / folder);
    std::uint64_t total = 0;
    std::string lines;
    for (const Clip& clip : clips) {
      WriteFile(stream / (clip.base + ".m2ts"), clip.head);
      WriteFile(stream / clip.base / (clip.base + "_2.m2ts"), clip.middle);
      WriteFile(stream / clip.base / (clip.base + "_3.m2ts"), clip.end);
      const std::uint64_t size = clip.Restored().size();
      total += size;
      lines += clip.base + " " + std::to_string(clip.count) + " " + std::to_string(size) + "\r\n";
    }
    WriteFile(stream / "restore.disc", std::to_string(total) + "\r\n" + lines);
    return total;
  }
  std::unique_ptr<Worker> NewRestoreWorker() const {
    RunChoice job;
    job.restore = true;
    job.source = (root_ / "Prepared").string();
    return std::make_unique<Worker>(std::move(job), path());
  }
  std::string Restored(const std::string& base) const {
    return ReadFile(root_ / "Prepared/BDMV/STREAM" / (base + ".m2ts"));
  }

  TempDir temp_;
  fs::path root_;
  static inline int counter_ = 0;
};

// Chunks starting on and off the block grid, ending at the source's end or
// inside it, longer than one piece and empty: each is the source's bytes, and
// the source stands right behind the chunk afterwards, as the restore
// preparation needs for its next chunk.
TEST_P(FastCopyTest, ChunksAreTheSourceBytesFromAnyPlace) {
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

// A clip whose pieces all fall on the block grid (the end's tail at the end),
// one whose head throws the rest off it, and one whose middle ends off it.
TEST_P(FastCopyTest, RestoreGivesThePlainBytesAndCountsToTheTotal) {
  const std::vector<Clip> clips = {
      {"00001", Pattern(8'192, 2), Pattern(16'384, 3), Pattern(10'000, 4), 5},
      {"00002", Pattern(1'000, 5), Pattern(20'480, 6), Pattern(5'000, 7), 3},
      {"00003", Pattern(4'096, 8), Pattern(20'000, 9), Pattern(8'192, 10), 3},
  };
  const std::uint64_t total = Prepare(clips);
  auto worker = NewRestoreWorker();
  Restore(worker->Context()).RebuildClips();
  ASSERT_EQ(worker->Status(), 0) << worker->ErrorText();
  for (const Clip& clip : clips) EXPECT_TRUE(SameBytes(Restored(clip.base), clip.Restored())) << clip.base;
  EXPECT_EQ(worker->Progress(), (output::ByteProgress{total, total}));
  EXPECT_TRUE(worker->IsComplete());
  EXPECT_EQ(worker->FilePercent(), 100.0f);  // the last clip's bytes, all of them
  const std::uint64_t shared = SharedBytes(at("Prepared/BDMV/STREAM/00001.m2ts"));
  if (shares())
    EXPECT_GE(shared, 8'192u + 5 * 16'384u);
  else
    EXPECT_EQ(shared, 0u);
}

// Restores one clip with a stop requested from another thread as soon as the
// first bytes are counted, as the run loop would; returns what was written.
std::string StoppedRestore(std::unique_ptr<Worker> worker, const fs::path& file) {
  std::atomic<bool> returned{false};
  std::thread stopper([&worker, &returned] {
    // Ahead of other programs where allowed, so the stop comes early even on a busy machine.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -20);
    while (worker->Progress().done == 0 && !returned.load()) {
    }
    worker->RequestStop();
  });
  Restore(worker->Context()).RebuildClips();
  returned = true;
  stopper.join();
  EXPECT_EQ(worker->Status(), 0) << worker->ErrorText();
  const std::string written = ReadFile(file);
  EXPECT_EQ(worker->Progress().done, written.size());  // the counters hold what was written
  return written;
}

TEST_P(FastCopyTest, StopMidRestoreLeavesAFileThatASecondRestoreCompletes) {
  const Clip clip{"00001", Pattern(65'536, 11), Pattern(65'536, 12), Pattern(5'000, 13), 500};
  const std::uint64_t total = Prepare({clip});
  const fs::path file = root_ / "Prepared/BDMV/STREAM/00001.m2ts";
  // The stop races the restore's 500 pieces; a restore that ends before the
  // stop thread has run proves nothing, and is tried again.
  std::string first;
  for (int attempt = 0; attempt < 3 && (first.empty() || first.size() == total); ++attempt)
    first = StoppedRestore(NewRestoreWorker(), file);
  ASSERT_GT(first.size(), 0u);
  ASSERT_LT(first.size(), total) << "three restores ended before their stop";
  EXPECT_TRUE(SameBytes(first, clip.Restored().substr(0, first.size())));

  auto again = NewRestoreWorker();
  Restore(again->Context()).RebuildClips();
  ASSERT_EQ(again->Status(), 0) << again->ErrorText();
  EXPECT_TRUE(SameBytes(ReadFile(file), clip.Restored()));
  EXPECT_EQ(again->Progress().done, total);
}

TEST_P(FastCopyTest, SourceEndingEarlyIsAReadErrorAfterAllItHad) {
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
TEST_P(FastCopyTest, ShortWriteIsAWriteError) {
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

// The structure copy takes the same paths for whole files, as it is given
// them.
TEST_P(FastCopyTest, WholeFilesAreTheSourceBytes) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{66}, std::size_t{8'192}, 3 * BlockSize + 17}) {
    const std::string bytes = Pattern(size, 17 + size);
    const std::string name = "file" + std::to_string(size);
    WriteFile(at(name), bytes);
    DiskChanges changes;
    ASSERT_EQ(CopySourceFile(SourceTree(), at(name), at("copies/" + name), false, true, changes, path()).outcome,
              FileCopy::Outcome::Copied)
        << size;
    changes.PlaceAll();
    EXPECT_TRUE(SameBytes(ReadFile(at("copies/" + name)), bytes)) << size << " bytes";
    const std::uint64_t shared = SharedBytes(at("copies/" + name));
    if (!shares()) {
      EXPECT_EQ(shared, 0u) << size << " bytes";
    } else if (size > 0) {
      EXPECT_GE(shared, size) << size << " bytes";
    }
  }
}

// A copy run's navigation files go the copy path its worker was given, as
// its clips do, whatever the environment variable says.
TEST_P(FastCopyTest, ACopyRunsNavigationFilesFollowItsCopyPath) {
  const std::string navigation = Pattern(8'192, 18);
  WriteFile(at("Disc/BDMV/index.bdmv"), navigation);
  WriteFile(at("Disc/BDMV/PLAYLIST/00000.mpls"), navigation);
  WriteFile(at("Disc/BDMV/CLIPINF/00001.clpi"), navigation);
  WriteFile(at("Disc/BDMV/STREAM/00001.m2ts"), Pattern(8'192, 19));
  const char* before = std::getenv(CopyPathVariable);
  const std::string saved = before ? before : "";
  ::setenv(CopyPathVariable, path() == CopyPath::Plain ? "clone" : "plain", 1);
  RunChoice job;
  job.source = at("Disc");
  job.target = at("Share");
  job.allClips = true;
  Worker worker(std::move(job), path());
  worker.Run();
  if (before)
    ::setenv(CopyPathVariable, saved.c_str(), 1);
  else
    ::unsetenv(CopyPathVariable);
  ASSERT_EQ(worker.Status(), 0) << worker.ErrorText();
  for (const char* file : {"BDMV/index.bdmv", "BDMV/PLAYLIST/00000.mpls", "BDMV/CLIPINF/00001.clpi"}) {
    EXPECT_TRUE(SameBytes(ReadFile(at(std::string("Share/") + file)), navigation)) << file;
    const std::uint64_t shared = SharedBytes(at(std::string("Share/") + file));
    if (shares())
      EXPECT_GE(shared, navigation.size()) << file;
    else
      EXPECT_EQ(shared, 0u) << file;
  }
}

// Whatever path writes the bytes also starts their way to the disk: a long
// restore keeps the disk busy while it copies instead of leaving the whole
// disc in dirty pages for a later flush.
TEST_P(FastCopyTest, WrittenBytesAreOnTheirWayToTheDisk) {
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

std::string CaseName(const testing::TestParamInfo<FastCopyTest::ParamType>& info) {
  static const char* const paths[] = {"Auto", "Clone", "Kernel", "Plain"};
  return std::string(paths[static_cast<int>(std::get<0>(info.param))]) +
         (std::get<1>(info.param) == Place::Xfs ? "OnXfs" : "OnTemp");
}

INSTANTIATE_TEST_SUITE_P(Paths, FastCopyTest,
                         testing::Combine(testing::Values(CopyPath::Auto, CopyPath::Clone, CopyPath::Kernel,
                                                          CopyPath::Plain),
                                          testing::Values(Place::Temp, Place::Xfs)),
                         CaseName);

}  // namespace
}  // namespace sv
