#include "FaultFixture.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sv::test {

namespace {

// Moves this process into a mount namespace of its own, once.
bool PrivateMounts(std::string& why) {
  static int state = 0;  // 0 not tried, 1 done, -1 failed
  static std::string reason;
  if (state == 0) {
    if (geteuid() != 0) {
      reason = "mounting needs root";
    } else if (unshare(CLONE_NEWNS) != 0) {
      reason = std::string("unshare: ") + std::strerror(errno);
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      reason = std::string("private mounts: ") + std::strerror(errno);
    }
    state = reason.empty() ? 1 : -1;
  }
  why = reason;
  return state == 1;
}

std::string SizeOption(std::uint64_t bytes) { return "size=" + std::to_string(bytes); }

std::uint64_t HashFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::string Describe(const EntryState& state) {
  std::ostringstream text;
  text << state.kind << " size " << state.size << " hash " << std::hex << state.hash << std::dec << " mode "
       << std::oct << state.mode << std::dec << " mtime " << state.modified;
  return text.str();
}

}  // namespace

SmallVolume::~SmallVolume() {
  if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallVolume::Mount(const fs::path& folder, std::uint64_t bytes) {
  if (!PrivateMounts(why_)) return false;
  fs::create_directories(folder);
  if (mount("sarvo-test", folder.c_str(), "tmpfs", 0, SizeOption(bytes).c_str()) != 0) {
    why_ = std::string("mount: ") + std::strerror(errno);
    return false;
  }
  folder_ = folder;
  return true;
}

BindMounts::~BindMounts() {
  for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at) umount2(at->c_str(), MNT_DETACH);
}

bool BindMounts::Bind(const fs::path& from, const fs::path& at, bool readOnly) {
  if (!PrivateMounts(why_)) return false;
  fs::create_directories(at);
  if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_ = std::string("mount --bind: ") + std::strerror(errno);
    return false;
  }
  mounted_.push_back(at);
  if (readOnly && mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    why_ = std::string("read-only remount: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool SmallVolume::Resize(std::uint64_t bytes) {
  return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT, SizeOption(bytes).c_str()) == 0;
}

std::uint64_t SmallVolume::FreeBytes() const {
  struct statvfs info {};
  if (statvfs(folder_.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

Snapshot TakeSnapshot(const fs::path& root, const std::vector<std::string>& skip) {
  Snapshot snapshot;
  auto record = [&](const fs::path& path, const std::string& name) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return;
    EntryState state;
    // A pipe or a device is recorded, never opened: reading it could block.
    state.kind = S_ISLNK(info.st_mode) ? 'l' : S_ISDIR(info.st_mode) ? 'd' : S_ISREG(info.st_mode) ? 'f' : 's';
    state.mode = info.st_mode & 07777;
    state.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (state.kind == 'f') {
      state.size = static_cast<std::uintmax_t>(info.st_size);
      state.hash = HashFile(path);
    }
    snapshot[name] = state;
  };
  record(root, ".");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).generic_string();
    bool skipped = false;
    for (const auto& prefix : skip)
      if (name == prefix || name.starts_with(prefix + "/")) skipped = true;
    if (skipped) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    record(it->path(), name);
  }
  return snapshot;
}

std::string SnapshotDifference(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [name, state] : before) {
    const auto found = after.find(name);
    if (found == after.end())
      text += "gone: " + name + "\n";
    else if (!(found->second == state))
      text += "changed: " + name + ": " + Describe(state) + " -> " + Describe(found->second) + "\n";
  }
  for (const auto& [name, state] : after)
    if (!before.contains(name)) text += "new: " + name + "\n";
  return text;
}

void AgeTree(const fs::path& root) {
  const timespec past[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
  for (const auto& entry : fs::recursive_directory_iterator(root))
    utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
  utimensat(AT_FDCWD, root.c_str(), past, 0);
}

testing::AssertionResult HoldsCutPrefix(const fs::path& file, const std::string& clip, std::uint64_t clipOffset,
                                        std::uint64_t fullSize) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return testing::AssertionFailure() << file << " is missing";
  if (size >= fullSize) return testing::AssertionFailure() << file << " has all " << size << " bytes";
  const auto mismatch = bdgen::FirstMismatch(file.string(), 0, clip, clipOffset, size);
  if (mismatch >= 0) return testing::AssertionFailure() << file << " differs at byte " << mismatch;
  return testing::AssertionSuccess();
}

testing::AssertionResult SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  if (!left || !right) return testing::AssertionFailure() << a << " or " << b << " cannot be read";
  std::vector<char> x(1 << 20), y(1 << 20);
  std::uint64_t offset = 0;
  for (;;) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    const auto got = left.gcount();
    if (got != right.gcount()) return testing::AssertionFailure() << a << " and " << b << " differ in length";
    if (got == 0) return testing::AssertionSuccess();
    if (std::memcmp(x.data(), y.data(), static_cast<std::size_t>(got)) != 0) {
      std::size_t at = 0;
      while (x[at] == y[at]) ++at;
      return testing::AssertionFailure() << a << " and " << b << " differ at byte " << offset + at;
    }
    offset += static_cast<std::uint64_t>(got);
  }
}

std::string Listing(const fs::path& root) {
  std::string text;
  for (const auto& [name, size] : FilesBelow(root)) text += "  " + name + " (" + std::to_string(size) + ")\n";
  return text.empty() ? "  (nothing)\n" : text;
}

}  // namespace sv::test
