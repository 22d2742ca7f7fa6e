// What a run has changed on the disk and must make durable before it may
// report success: the files it wrote, and the folders in which it created,
// renamed or removed entries.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/FileSystem.h"

namespace sv {

class DiskChanges {
 public:
  // A file whose bytes or size were written.
  void AddFile(const std::string& path);
  // A folder whose entries changed.
  void AddFolder(const std::string& path);
  // A file or folder created, renamed or removed at `path`: its folder changed.
  void AddEntry(const std::string& path);
  // A file written whole under the temporary name `written`, which takes the
  // name `target` (with `replacing`, in place of a file there) at the next
  // PlaceAll or FlushAll, once its bytes are durable. When `required`, a
  // rename that fails fails the run ("Unable to create file "<target>"");
  // otherwise the file is removed and the run goes on without it.
  void AddPlacement(const std::string& written, const std::string& target, bool replacing, bool required);

  // CreateFolder and CreateFolders, noting the folders that they change;
  // on failure `reason`, when given, gets the system's reason.
  bool MakeFolder(const std::string& path, std::string* reason = nullptr);
  bool MakeFolders(const std::string& path, std::string* reason = nullptr);

  // Flushes the files waiting for their names, all together, and renames
  // each into place; their folders are flushed with the rest by FlushAll.
  // Raises a RunError naming the first that cannot be flushed (its
  // temporary file is removed, nothing is renamed).
  void PlaceAll();

  // Makes everything noted durable and forgets it: the files written, the
  // files waiting for their names and the folders, then renames those files
  // into place and flushes their folders. Raises a RunError naming the
  // first file, then folder, that cannot be flushed. Ends early, without an
  // error, once `stop` is set: a stopped run does not wait for the disk, and
  // then renames nothing.
  //
  // What lies on one file system is flushed in one call where the system
  // has one (Flush of a FileSystemHold taken when the first entry there was
  // noted); when that call fails or is missing, each file and folder is
  // flushed on its own, so that a failure still names what failed.
  void FlushAll(std::stop_token stop);

  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<std::string>& Folders() const { return folders_; }
  // The temporary names of the files waiting for their names.
  std::vector<std::string> Waiting() const;
  // How many file systems are flushed in one call.
  std::size_t HeldFileSystems() const;

 private:
  struct Placement {
    std::string written, target;
    bool replacing, required;
  };
  // What is flushed: a path, the name that a failure gives, and the file
  // system it was seen on (an index into stores_, or -1).
  struct Entry {
    std::string path, named;
    int store;
    bool folder;
    bool waiting;  // a file under its temporary name: removed when its flush fails
  };
  struct Store {
    std::uint64_t id;
    FileSystemHold hold;
  };
  int StoreOf(std::uint64_t id, const std::string& path);
  Entry FileEntry(const std::string& path, const std::string& named);
  Entry FolderEntry(const std::string& path);
  // Flushes every entry: each held file system once, then, one by one,
  // whatever that did not cover. False when stopped before the end.
  bool FlushEntries(const std::vector<Entry>& entries, const std::stop_token& stop);
  // Renames the placements into place.
  static void Rename(const std::vector<Placement>& placements);

  std::vector<std::string> files_, folders_;
  std::vector<Placement> placements_;
  std::unordered_set<std::string> known_;  // "f" or "d" and the path
  std::vector<Store> stores_;              // kept for the whole run
};

// The folder that holds the entry at `path` as text: what comes before its
// last separator (trailing ones left out), "." for a bare name, and the root
// itself for an entry in the root.
std::string ParentFolder(const std::string& path);

}  // namespace sv
