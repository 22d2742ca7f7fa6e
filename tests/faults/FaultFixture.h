// Helpers of the fault tests: a small file system to fill, snapshots of a
// folder tree, and checks of what a failed run left behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/DiscFixture.h"

namespace sv::test {

constexpr std::uint64_t Chunk = 20'951'040;
// A clip cut into 20,951,040 + 20,951,040 + 37,146,880 bytes: its end chunk
// starts at 3 chunks.
constexpr std::uint64_t Big = 100'000'000;
constexpr std::uint64_t EndOffset = 3 * Chunk;

inline fs::path Stream(const fs::path& folder) { return folder / "BDMV/STREAM"; }

// Clips 00001 and 00002 of the given sizes, both in playlist 00000.
inline bdgen::Disc TwoClipDisc(std::uint64_t first, std::uint64_t second) {
  bdgen::Disc disc;
  disc.clips = {{"00001", first}, {"00002", second}};
  disc.playlists = {{"00000", {{"00001", {}}, {"00002", {}}}, {}}};
  return disc;
}

// A size-limited tmpfs mounted in a mount namespace of this test process
// alone, so nothing of it is seen outside or outlives the process. Needs root.
class SmallVolume {
 public:
  SmallVolume() = default;
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  // False (with the reason in Why) when this process cannot mount.
  bool Mount(const fs::path& folder, std::uint64_t bytes);
  // Grows or shrinks the volume; it cannot shrink below what it holds.
  bool Resize(std::uint64_t bytes);
  std::uint64_t FreeBytes() const;
  const std::string& Why() const { return why_; }

 private:
  fs::path folder_;
  std::string why_;
};

// Bind mounts (read-only ones too) in the same private mount namespace as
// SmallVolume, taken away when the object goes. Needs root.
class BindMounts {
 public:
  BindMounts() = default;
  ~BindMounts();
  BindMounts(const BindMounts&) = delete;
  BindMounts& operator=(const BindMounts&) = delete;

  // Mounts `from` at `at` (made when missing); false, with the reason in
  // Why, when it cannot.
  bool Bind(const fs::path& from, const fs::path& at, bool readOnly = false);
  const std::string& Why() const { return why_; }

 private:
  std::vector<fs::path> mounted_;
  std::string why_;
};

// Every entry below a folder: kind, size, a hash of the contents, permission
// bits and modification time in nanoseconds. Links are recorded, not followed.
struct EntryState {
  char kind = '?';  // 'f' file, 'd' folder, 'l' link, 's' something else (a pipe, a device)
  std::uintmax_t size = 0;
  std::uint64_t hash = 0;
  unsigned mode = 0;
  std::int64_t modified = 0;
  bool operator==(const EntryState&) const = default;
};
using Snapshot = std::map<std::string, EntryState>;

// `skip` names paths (relative, generic form) left out together with
// everything below them.
Snapshot TakeSnapshot(const fs::path& root, const std::vector<std::string>& skip = {});

// A readable list of the entries that differ between two snapshots.
std::string SnapshotDifference(const Snapshot& before, const Snapshot& after);

// Sets every entry's modification time below `root` (and its own) to a fixed
// moment in the past, so that a rewrite with equal bytes still shows.
void AgeTree(const fs::path& root);

// True when `file` exists, is shorter than `fullSize` (a short write cut it),
// and holds the clip's bytes from `clipOffset` as far as it goes.
testing::AssertionResult HoldsCutPrefix(const fs::path& file, const std::string& clip, std::uint64_t clipOffset,
                                        std::uint64_t fullSize);

// True when two files hold the same bytes.
testing::AssertionResult SameBytes(const fs::path& a, const fs::path& b);

// "name (size)" for every file below `root`, for the test log.
std::string Listing(const fs::path& root);

}  // namespace sv::test
