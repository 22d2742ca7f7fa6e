// What a run has changed on the disk and must make durable before it may
// report success: the files it wrote, and the folders in which it created,
// renamed or removed entries.
#pragma once

#include <atomic>
#include <string>
#include <unordered_set>
#include <vector>

namespace sv {

class DiskChanges {
 public:
  // A file whose bytes or size were written.
  void AddFile(const std::string& path);
  // A folder whose entries changed.
  void AddFolder(const std::string& path);
  // A file or folder created, renamed or removed at `path`: its folder changed.
  void AddEntry(const std::string& path);

  // CreateDir and ForceDirectories, noting the folders that they change.
  bool MakeFolder(const std::string& path);
  bool MakeFolders(const std::string& path);

  // Flushes every file, then every folder, in the order they were first
  // noted, and forgets them. Raises a WorkerError naming the first that
  // fails. Ends early, without an error, once `stop` is set: a stopped run
  // does not wait for the disk.
  void FlushAll(const std::atomic<bool>& stop);

  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> files_, folders_;
  std::unordered_set<std::string> known_;  // "f" or "d" and the path
};

// The folder that holds the entry at `path` as text: what comes before its
// last separator (trailing ones left out), "." for a bare name, and the root
// itself for an entry in the root.
std::string ParentFolder(const std::string& path);

}  // namespace sv
