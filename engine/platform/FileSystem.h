// File system layer of the engine. Paths are UTF-8 text everywhere; only the
// Windows implementation turns them into UTF-16. Nothing here normalises a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sv {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
inline constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char PathSeparator = '/';
inline constexpr bool IsPathSeparator(char c) { return c == '/'; }
#endif

// Appends "<delim>name" to a folder path by plain concatenation; a folder
// that ends in a separator already (a drive's root, a share's root typed as
// "\\nas\movie\") gets no second one, which the prefixed Windows forms
// would take literally.
inline std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && IsPathSeparator(folder.back())) return folder + name;
  return folder + PathSeparator + name;
}

// One open file. Reading opens allow others only to read the file at the same
// time; creating replaces any file of that name and shares nothing while open.
// Sizes and positions are 64-bit.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // False, with LastError() saying why, for anything but a plain file.
  bool OpenRead(const std::string& path);
  bool Create(const std::string& path);
  void Close();
  bool IsOpen() const;

  // Reads up to `count` bytes; returns the bytes read (fewer only at the end
  // of the file), 0 at the end, -1 when the system reports a failure before
  // any byte was read (a failure after some bytes is reported by the next call).
  std::int64_t Read(void* buffer, std::int64_t count);
  // Writes up to `count` bytes; returns the bytes stored (fewer on a full disk).
  std::int64_t Write(const void* buffer, std::int64_t count);
  bool Seek(std::uint64_t position);
  // Size of the open file, or -1 when it cannot be told.
  std::int64_t Size() const;
  // Reads like Read. Where the bytes are not in the system's cache and the
  // file system allows it, they go from the device straight into `buffer`,
  // past the cache: in requests as large as the device takes, and no more
  // than asked (the system reads nothing ahead of them). That needs the
  // position and `buffer` on UncachedAlignment, and room in `buffer` up to
  // the next multiple of it after `count`. Otherwise, and wherever the file
  // system refuses, the bytes come through the cache as from Read.
  std::int64_t ReadUncached(void* buffer, std::int64_t count);
  // True when every byte of the range is in the system's cache, or when the
  // system cannot tell.
  bool InCache(std::uint64_t offset, std::uint64_t length) const;
  // Returns once the file's written bytes and its size are on the storage
  // (not its times); false when the system reports that it could not.
  bool Flush();

  // The platform's own handle (a file descriptor, or a HANDLE cast to intptr_t);
  // -1 when closed. Used by copy paths that work below Read and Write.
  std::intptr_t NativeHandle() const { return handle_; }

  // The system's reason for the last failed call on this file (as
  // "No space left on device"); empty when none failed.
  std::string LastError() const;

 private:
  std::intptr_t handle_ = -1;
  std::uint32_t error_ = 0;  // errno or GetLastError() of the last failure
};

inline constexpr std::uint64_t UncachedAlignment = 4096;

// Memory for large reads, aligned for File::ReadUncached and, where the
// system has them, in large pages: an uncached read into it then reaches the
// device in a few requests of the largest size it takes, where small pages
// would cut each request into many.
class ReadMemory {
 public:
  explicit ReadMemory(std::uint64_t size);  // raises std::bad_alloc
  ~ReadMemory();
  ReadMemory(const ReadMemory&) = delete;
  ReadMemory& operator=(const ReadMemory&) = delete;

  std::uint8_t* Data() const { return data_; }
  // True when uncached reads into this memory pay off.
  bool SuitsUncached() const { return suitsUncached_; }

 private:
  std::uint8_t* data_ = nullptr;
  bool suitsUncached_ = false;
};

struct FolderEntry {
  std::string name;      // without folder part
  bool isFolder = false;
  bool isLink = false;   // a symbolic link or junction; never followed by walks
  std::uint64_t size = 0;
};

bool FolderExistsAt(const std::string& path);     // a file of that name does not count
bool FileExists(const std::string& path);         // a folder of that name does not count
bool PathExists(const std::string& path);         // anything, a dangling link included
bool IsLink(const std::string& path);             // a symbolic link or junction itself
bool IsPlainFileItself(const std::string& path);  // a regular file itself, no link followed: no link, folder, device or pipe

// True for a plain file, links followed: neither a folder nor a named pipe,
// a device or a socket.
bool LeadsToPlainFile(const std::string& path);

// True only when the system says that nothing is at `path` (nor a link);
// false for anything there, and when it cannot tell (no permission).
bool IsAbsent(const std::string& path);

// What stands at `path`, its last name not followed, where a run would
// write into a folder of its own below its target.
enum class FolderKind {
  Missing,     // nothing there
  Folder,      // a folder, neither a link nor a mount point
  Link,        // a symbolic link or junction, to whatever it leads
  MountPoint,  // a file system, or another mount of one, begins there
  NotFolder,   // a file, or anything else that is no folder
  Unknown,     // the system cannot tell (no permission to look)
};
FolderKind FolderKindAt(const std::string& path);

// The first mount point found below `folder`, whose links are not followed;
// empty when there is none (Windows: its mount points are reparse points,
// which are links to every walk here).
std::string MountPointBelow(const std::string& folder);

// The absolute path that `path` names with every link resolved; empty when
// it cannot be reached.
std::string ResolvedPath(const std::string& path);

// The system's words for the failure of the last file-system call of this
// thread (errno, or GetLastError()); read right after the call.
std::string LastSystemError();

bool CreateFolder(const std::string& path);   // one level; false when it exists or fails
bool CreateFolders(const std::string& path);  // with every missing parent

bool DeleteFileAt(const std::string& path);   // a file, or a link (never its target)
bool RemoveFolder(const std::string& path);   // an empty folder
bool RenameFile(const std::string& from, const std::string& to);
// Renames in one step, replacing a file of the new name: a reader sees either
// the old file or the new one, never neither.
bool RenameReplacing(const std::string& from, const std::string& to);

// Durability of what a run wrote. FlushFileAt opens the file again and
// flushes it as File::Flush does. FlushFolder returns once the folder's
// entries (files and folders created, renamed or removed in it) are on the
// storage; a file system that keeps no such entries to flush counts as done.
bool FlushFileAt(const std::string& path);
bool FlushFolder(const std::string& path);

// The number of the file system that holds a plain file (a link is not
// followed) or a folder (it is), for telling which files share one; 0 when
// the path is not such an entry or the system gives no number (Windows).
std::uint64_t FileSystemOfFile(const std::string& path);
std::uint64_t FileSystemOfFolder(const std::string& path);

// A hold on one file system, taken before a run writes there: Flush then
// makes everything written on that file system durable in one call (syncfs
// on Linux), and fails when a write-out on it failed after the hold was
// taken, whoever else has flushed since. Where the system has no such call,
// or one that would not report those failures (Windows, Linux before 5.8),
// Take fails and the files are flushed one by one.
class FileSystemHold {
 public:
  FileSystemHold() = default;
  ~FileSystemHold();
  FileSystemHold(const FileSystemHold&) = delete;
  FileSystemHold& operator=(const FileSystemHold&) = delete;
  FileSystemHold(FileSystemHold&& other) noexcept;
  FileSystemHold& operator=(FileSystemHold&& other) noexcept;

  // Holds the file system of the file or folder at `path`.
  bool Take(const std::string& path);
  bool IsHeld() const { return handle_ != -1; }
  // The held file system's number, as FileSystemOfFile gives it.
  std::uint64_t Id() const { return id_; }
  bool Flush();

 private:
  void Release();
  std::intptr_t handle_ = -1;
  std::uint64_t id_ = 0;
};

// What a file or folder is, whatever path names it: device and inode on
// POSIX systems, volume serial number and file ID on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, links followed; nothing when it cannot
// be reached.
std::optional<FileIdentity> IdentityOf(const std::string& path);
std::optional<FileIdentity> IdentityOf(const File& file);

// True when the existing entry `path` is the folder `folder` or lies below
// it, by identity: links and other spellings of a path count as what they
// lead to.
bool LiesWithin(const std::string& path, const std::string& folder);

// An exclusive hold on a folder, for one process at a time, released when
// the object goes (or the process ends). It puts no file into the folder:
// flock on the folder itself (POSIX), or a named mutex whose name is the
// folder's identity (Windows).
class FolderLock {
 public:
  enum class Result {
    Taken,
    InUse,   // another process holds it
    Failed,  // the folder cannot be opened, or the system offers no lock
  };
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Result Take(const std::string& folder);

 private:
  std::intptr_t handle_ = -1;
};

// Removes everything inside `folder`, which stays. The walk never follows a
// link: a link inside is removed as a link (a junction or folder link on
// Windows too), and a folder that is swapped for a link during the walk is
// not entered; nor is a mount point. False at the first entry that cannot
// be removed.
bool DeleteFolderContents(const std::string& folder);

// A new file or folder name as the system stores it: Windows drops trailing
// spaces and dots ("Sarvo - " becomes "Sarvo -"); elsewhere it is kept.
std::string StoredName(const std::string& name);

// The largest file the file system that holds `folder` takes (4 GiB - 1 on
// FAT); the largest 64-bit size when it cannot be told.
std::uint64_t MaxFileSizeIn(const std::string& folder);

// The system's words for an error number of the platform (errno, or a
// GetLastError() code).
std::string SystemErrorText(std::uint32_t code);

// Every entry of a folder, hidden and system ones included, "." and ".." left
// out, in the order the file system returns them. False when the folder
// cannot be read.
bool ListFolderAt(const std::string& folder, std::vector<FolderEntry>& entries);

// Size of the file at `path`, or -1.
std::int64_t FileSizeAt(const std::string& path);

// Reads a whole small file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& contents);

// What reading a small file whole gave.
enum class SmallFileRead {
  Read,
  Missing,     // nothing has that name (a dangling link neither)
  Unreadable,  // it is no plain file (a folder, a FIFO, a device), or cannot be opened or read
  TooLarge,    // it holds more than the limit
};

// Reads the plain file at `path` whole when it holds at most `limit` bytes,
// in memory bounded by the limit; `reason` gets the system's words for
// Unreadable. A FIFO is never waited on: it is told by its type before a
// read could wait for a writer.
SmallFileRead ReadSmallFile(const std::string& path, std::uint64_t limit, std::string& contents,
                            std::string& reason);

// False where a file name cannot hold a double quote (Windows), so that a
// value wholly in double quotes can only mean the value inside them.
bool NamesMayHoldQuotes();

}  // namespace sv
