// Windows file system layer. Paths arrive as UTF-8 and become UTF-16 only
// here. Every path is made absolute and given the "\\?\" prefix, so folders
// deeper than the old 260-character limit work like any other.
#include "platform/FileSystem.h"
#include "platform/WideText_win.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <malloc.h>
#include <new>
#include <utility>

namespace sv {
namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The prefixed form takes every character literally, so that
// "\\?\UNC\nas\movie\\BDMV" (a share's root typed with its backslash, then a
// name joined to it) names nothing. Its names are taken one by one here:
// "/" counts as "\", empty names (doubled separators) and "." are left out,
// ".." stays as given. A trailing separator stays.
void FoldPrefixed(std::wstring& path) {
  constexpr std::size_t prefix = 4;  // "\\?\"
  for (std::size_t i = prefix; i < path.size(); ++i) {
    if (path[i] == L'/') path[i] = L'\\';
  }
  std::wstring folded = path.substr(0, prefix);
  for (std::size_t from = prefix; from < path.size();) {
    std::size_t end = path.find(L'\\', from);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring name = path.substr(from, end - from);
    if (!name.empty() && name != L".") {
      if (folded.size() > prefix) folded += L'\\';
      folded += name;
    }
    from = end + 1;
  }
  if (path.back() == L'\\' && folded.back() != L'\\') folded += L'\\';
  path = std::move(folded);
}

// The path as the wide API takes it: "\\?\C:\folder\file" or
// "\\?\UNC\server\share\file". A relative path is resolved against the
// current folder first; GetFullPathNameW also turns "/" into "\", folds
// doubled separators and drops "." and "..", which the prefixed form would
// otherwise take literally. A path that already has the prefix gets its
// separators and "." names folded (FoldPrefixed); device names are passed
// on as they are. False when the path cannot be formed.
bool WinPath(const std::string& path, std::wstring& result) {
  result.clear();
  std::wstring wide;
  if (path.empty() || path.find('\0') != std::string::npos || !ToWide(path, wide)) return false;
  if (StartsWith(wide, L"\\\\?\\")) {
    FoldPrefixed(wide);
    result = std::move(wide);
    return true;
  }
  if (StartsWith(wide, L"\\\\.\\")) {
    result = std::move(wide);
    return true;
  }

  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return false;
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);  // too small: `length` holds the size needed
  }

  if (StartsWith(full, L"\\\\.\\") || StartsWith(full, L"\\\\?\\")) {
    result = std::move(full);  // a device such as NUL
  } else if (StartsWith(full, L"\\\\")) {
    result = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    result = L"\\\\?\\" + full;
  }
  if (StartsWith(result, L"\\\\?\\")) FoldPrefixed(result);
  return true;
}

DWORD AttributesAt(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide.c_str());
}

bool IsFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A reparse point is a link only when it stands for another name (symbolic
// link, junction). Other tags, such as cloud placeholders or deduplicated
// files, are ordinary files and folders to every program that reads them.
// Windows never reports a tag of 0; wine shows host symbolic links that way.
bool IsLinkEntry(const WIN32_FIND_DATAW& data) {
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

// Longest piece handed to one ReadFile or WriteFile call.
constexpr std::int64_t MaxPiece = 1 << 30;

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

bool File::OpenRead(const std::string& path) {
  Close();
  std::wstring wide;
  if (!WinPath(path, wide)) return false;
  // Files are read from start to end: the cache manager then reads further
  // ahead, in larger requests.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = GetLastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

bool File::Create(const std::string& path) {
  Close();
  std::wstring wide;
  if (!WinPath(path, wide)) return false;
  // A link of that name is replaced as a link: CREATE_ALWAYS alone would
  // empty the file it points to.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(wide.c_str());
  }
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = GetLastError();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  error_ = 0;
  return true;
}

void File::Close() {
  if (handle_ != -1) {
    CloseHandle(AsHandle(handle_));
    handle_ = -1;
  }
}

bool File::IsOpen() const { return handle_ != -1; }

std::int64_t File::Read(void* buffer, std::int64_t count) {
  if (handle_ == -1 || buffer == nullptr || count <= 0) return 0;
  auto* bytes = static_cast<char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const auto piece = static_cast<DWORD>(std::min(count - total, MaxPiece));
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), bytes + total, piece, &got, nullptr)) {
      error_ = GetLastError();
      return total > 0 ? total : -1;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

std::int64_t File::Write(const void* buffer, std::int64_t count) {
  if (handle_ == -1 || buffer == nullptr || count <= 0) return 0;
  const auto* bytes = static_cast<const char*>(buffer);
  std::int64_t total = 0;
  while (total < count) {
    const auto piece = static_cast<DWORD>(std::min(count - total, MaxPiece));
    DWORD put = 0;
    if (!WriteFile(AsHandle(handle_), bytes + total, piece, &put, nullptr)) {
      error_ = GetLastError();
      break;
    }
    if (put == 0) {
      error_ = ERROR_DISK_FULL;  // nothing stored and no reason given: no room
      break;
    }
    total += put;
  }
  return total;
}

bool File::Seek(std::uint64_t position) {
  if (handle_ == -1 || position > static_cast<std::uint64_t>(INT64_MAX)) return false;
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  if (SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN) != 0) return true;
  error_ = GetLastError();
  return false;
}

std::string File::LastError() const { return error_ == 0 ? std::string() : SystemErrorText(error_); }

std::string SystemErrorText(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = length > 0 && text ? ToUtf8(text, length) : "Windows error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.' ||
                             result.back() == ' '))
    result.pop_back();
  return result;
}

std::int64_t File::Size() const {
  LARGE_INTEGER size;
  if (handle_ == -1 || !GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return size.QuadPart;
}

// Reads past the cache (FILE_FLAG_NO_BUFFERING) would need a second handle
// of their own; the cache manager's read-ahead for sequential files serves.
std::int64_t File::ReadUncached(void* buffer, std::int64_t count) { return Read(buffer, count); }

bool File::InCache(std::uint64_t, std::uint64_t) const { return true; }

ReadMemory::ReadMemory(std::uint64_t size) {
  data_ = static_cast<std::uint8_t*>(_aligned_malloc(static_cast<std::size_t>(size), UncachedAlignment));
  if (!data_) throw std::bad_alloc();
}

ReadMemory::~ReadMemory() { _aligned_free(data_); }

bool File::Flush() { return handle_ != -1 && FlushFileBuffers(AsHandle(handle_)) != 0; }

bool FolderExistsAt(const std::string& path) { return IsFolderAttributes(AttributesAt(path)); }

bool FileExists(const std::string& path) {
  const DWORD attributes = AttributesAt(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// GetFileAttributesW reports a link itself, never its target, so a dangling
// link exists too.
bool PathExists(const std::string& path) { return AttributesAt(path) != INVALID_FILE_ATTRIBUTES; }

bool IsLink(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Only the directory entry tells the kind of reparse point; a search for
  // the name itself takes no trailing separator.
  while (wide.size() > 7 && wide.back() == L'\\') wide.pop_back();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return IsLinkEntry(data);
}

// A reparse point that is no link (a placeholder of a cloud folder, a
// deduplicated file) still reads as the file's own bytes.
bool IsPlainFileItself(const std::string& path) {
  const DWORD attributes = AttributesAt(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return false;
  return !IsLink(path);
}

bool LeadsToPlainFile(const std::string& path) { return FileExists(path); }

bool IsAbsent(const std::string& path) {
  if (AttributesAt(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FolderKind FolderKindAt(const std::string& path) {
  const DWORD attributes = AttributesAt(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FolderKind::Missing : FolderKind::Unknown;
  }
  // A junction and a volume mount point are both name surrogates: links here.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsLink(path)) return FolderKind::Link;
  return IsFolderAttributes(attributes) ? FolderKind::Folder : FolderKind::NotFolder;
}

std::string MountPointBelow(const std::string&) { return {}; }

std::string ResolvedPath(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return {};
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring final(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  }
  CloseHandle(h);
  if (length == 0 || length >= final.size()) return {};
  final.resize(length);
  return ToUtf8(final.data(), final.size());
}

std::string LastSystemError() { return SystemErrorText(GetLastError()); }

bool CreateFolder(const std::string& path) {
  std::wstring wide;
  return WinPath(path, wide) && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool CreateFolders(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return false;

  // The root is never created: "\\?\C:\", "\\?\UNC\server\share\", or for
  // other prefixed forms (volume names) everything up to the first
  // separator after the prefix.
  std::size_t rootEnd;
  if (StartsWith(wide, L"\\\\?\\UNC\\")) {
    rootEnd = wide.find(L'\\', 8);                                             // after server
    if (rootEnd != std::wstring::npos) rootEnd = wide.find(L'\\', rootEnd + 1);  // after share
  } else {
    rootEnd = wide.find(L'\\', 4);
  }

  // Each level below the root in turn: existing folders are passed, missing
  // ones made. A file in the way, or a folder that cannot be made, ends it.
  if (rootEnd != std::wstring::npos) {
    for (std::size_t end = wide.find(L'\\', rootEnd + 1);; end = wide.find(L'\\', end + 1)) {
      const std::wstring level = wide.substr(0, end);
      if (level.back() != L'\\' && !IsFolderAttributes(GetFileAttributesW(level.c_str()))) {
        if (!CreateDirectoryW(level.c_str(), nullptr)) {
          const DWORD error = GetLastError();  // the first cause, not what the look that follows says
          if (!IsFolderAttributes(GetFileAttributesW(level.c_str()))) {
            SetLastError(error);
            return false;
          }
        }
      }
      if (end == std::wstring::npos) break;
    }
  }
  return IsFolderAttributes(GetFileAttributesW(wide.c_str()));
}

bool DeleteFileAt(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return false;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a folder (symbolic link or junction) is itself a folder
    // entry: RemoveDirectoryW takes the link away and leaves the target
    // alone. A real folder is not a file and stays.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && RemoveDirectoryW(wide.c_str()) != 0;
  }
  return DeleteFileW(wide.c_str()) != 0;
}

bool RemoveFolder(const std::string& path) {
  std::wstring wide;
  return WinPath(path, wide) && RemoveDirectoryW(wide.c_str()) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  std::wstring wideFrom, wideTo;
  return WinPath(from, wideFrom) && WinPath(to, wideTo) && MoveFileW(wideFrom.c_str(), wideTo.c_str()) != 0;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  std::wstring wideFrom, wideTo;
  return WinPath(from, wideFrom) && WinPath(to, wideTo) &&
         MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

// Opens a file or (with FILE_FLAG_BACKUP_SEMANTICS) a folder for writing,
// as FlushFileBuffers asks, and flushes it. Others may go on using it.
bool FlushAt(const std::string& path, DWORD flags) {
  std::wstring wide;
  if (!WinPath(path, wide)) return false;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool flushed = FlushFileBuffers(h) != 0;
  // A file system without a flush of its folders has none to make.
  if (!flushed && (flags & FILE_FLAG_BACKUP_SEMANTICS)) {
    const DWORD error = GetLastError();
    flushed = error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
  }
  CloseHandle(h);
  return flushed;
}

}  // namespace

bool FlushFileAt(const std::string& path) {
  return !IsFolderAttributes(AttributesAt(path)) && FlushAt(path, FILE_ATTRIBUTE_NORMAL);
}

// NTFS logs every change of a folder in its journal, which keeps the volume
// consistent after a power cut, but it writes that journal out lazily: a
// file created or renamed just before the cut can still be missing. Flushing
// the folder's handle writes the journal out (NTFS, ReFS) or the folder
// itself (FAT and exFAT, which USB disks often carry and which keep no
// journal at all).
bool FlushFolder(const std::string& path) {
  return IsFolderAttributes(AttributesAt(path)) && FlushAt(path, FILE_FLAG_BACKUP_SEMANTICS);
}

// Windows flushes a whole volume only through a handle on the volume, which
// takes administrator rights: every file and folder is flushed on its own.
std::uint64_t FileSystemOfFile(const std::string&) { return 0; }
std::uint64_t FileSystemOfFolder(const std::string&) { return 0; }

FileSystemHold::~FileSystemHold() { Release(); }
FileSystemHold::FileSystemHold(FileSystemHold&& other) noexcept { *this = std::move(other); }
FileSystemHold& FileSystemHold::operator=(FileSystemHold&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(id_, other.id_);
  return *this;
}
void FileSystemHold::Release() {
  handle_ = -1;
  id_ = 0;
}
bool FileSystemHold::Take(const std::string&) { return false; }
bool FileSystemHold::Flush() { return false; }

bool ListFolderAt(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::wstring pattern;
  if (!WinPath(folder, pattern)) return false;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';

  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    // Only the root of an empty drive has no entry at all, not even ".".
    return GetLastError() == ERROR_FILE_NOT_FOUND && FolderExistsAt(folder);
  }
  do {
    const wchar_t* name = data.cFileName;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0) continue;
    FolderEntry entry;
    entry.name = ToUtf8(name, std::wcslen(name));
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = IsLinkEntry(data);
    if (!entry.isFolder) {
      entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(find, &data));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return complete;
}

std::int64_t FileSizeAt(const std::string& path) {
  std::wstring wide;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!WinPath(path, wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  File file;
  if (!file.OpenRead(path)) return false;
  const std::int64_t size = file.Size();
  if (size < 0 || size > 0x7FFFFFFF) return false;  // "small" means well below this
  // Read on to the real end: the file may have grown since its size was taken.
  // ReadFile is called directly so that a read error is told from the end.
  std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == buffer.size()) buffer.resize(buffer.size() * 2);
    DWORD got = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - used, MaxPiece));
    if (!ReadFile(AsHandle(file.NativeHandle()), buffer.data() + used, piece, &got, nullptr)) return false;
    if (got == 0) break;
    used += got;
  }
  buffer.resize(used);
  contents = std::move(buffer);
  return true;
}

SmallFileRead ReadSmallFile(const std::string& path, std::uint64_t limit, std::string& contents,
                            std::string& reason) {
  contents.clear();
  reason.clear();
  std::wstring wide;
  if (!WinPath(path, wide)) return SmallFileRead::Missing;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return SmallFileRead::Missing;
    reason = SystemErrorText(error);
    return SmallFileRead::Unreadable;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "it is a folder";
    return SmallFileRead::Unreadable;
  }
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = SystemErrorText(GetLastError());
    return SmallFileRead::Unreadable;
  }
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{h};
  // A device or a pipe under a file's name may never end.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    reason = "it is not a plain file";
    return SmallFileRead::Unreadable;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    reason = SystemErrorText(GetLastError());
    return SmallFileRead::Unreadable;
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) return SmallFileRead::TooLarge;
  // To the real end, one byte past the limit at most: it may have grown.
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = limit + 1 - contents.size();
    const auto piece = static_cast<DWORD>(std::min<std::uint64_t>(room, sizeof buffer));
    DWORD got = 0;
    if (!ReadFile(h, buffer, piece, &got, nullptr)) {
      reason = SystemErrorText(GetLastError());
      contents.clear();
      return SmallFileRead::Unreadable;
    }
    if (got == 0) break;
    contents.append(buffer, got);
    if (contents.size() > limit) {
      contents.clear();
      return SmallFileRead::TooLarge;
    }
  }
  return SmallFileRead::Read;
}

bool NamesMayHoldQuotes() { return false; }

namespace {

// An open handle on a file or folder (links followed), for its identity.
HANDLE OpenForIdentity(const std::string& path) {
  std::wstring wide;
  if (!WinPath(path, wide)) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  HANDLE h = OpenForIdentity(path);
  const auto identity = IdentityOfHandle(h);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return identity;
}

std::optional<FileIdentity> IdentityOf(const File& file) {
  return file.IsOpen() ? IdentityOfHandle(AsHandle(file.NativeHandle())) : std::nullopt;
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  const auto wanted = IdentityOf(folder);
  if (!wanted) return false;
  // The path as the system resolved it, links and junctions followed; each
  // folder on the way up is then compared by identity.
  HANDLE h = OpenForIdentity(path);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::wstring final(1024, L'\0');
  DWORD length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (length == 0 || length >= final.size()) return false;
  final.resize(length);
  std::string at = ToUtf8(final.data(), final.size());
  for (int level = 0; level < 4096 && !at.empty(); ++level) {
    if (IdentityOf(at) == wanted) return true;
    const auto cut = at.find_last_of('\\');
    if (cut == std::string::npos || cut < 7) return false;  // past "\\?\C:\"
    at.resize(cut);
  }
  return false;
}

FolderLock::~FolderLock() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

// A named mutex, held for the run: its name is the folder's identity, so
// every spelling of the folder meets the same one, and it needs no file in
// the folder. Windows removes it when the last process that holds it ends.
FolderLock::Result FolderLock::Take(const std::string& folder) {
  const auto identity = IdentityOf(folder);
  if (!identity) return Result::Failed;
  const std::string name = "Global\\Sarvo-target-" + std::to_string(identity->volume) + "-" +
                           std::to_string(identity->file);
  std::wstring wide;
  if (!ToWide(name, wide)) return Result::Failed;
  HANDLE h = CreateMutexW(nullptr, TRUE, wide.c_str());
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? Result::InUse : Result::Failed;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return Result::InUse;
  }
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return Result::Taken;
}

std::string StoredName(const std::string& name) {
  const auto end = name.find_last_not_of(" .");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

std::uint64_t MaxFileSizeIn(const std::string& folder) {
  std::wstring wide;
  if (!WinPath(folder, wide)) return UINT64_MAX;
  std::wstring volume(wide.size() + 2, L'\0');
  if (!GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return UINT64_MAX;
  wchar_t system[MAX_PATH + 1] = L"";
  if (!GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, nullptr, system, MAX_PATH + 1))
    return UINT64_MAX;
  // FAT12, FAT16 and FAT32 keep a file's size in 32 bits.
  return std::wcsncmp(system, L"FAT", 3) == 0 ? 0xFFFFFFFFull : UINT64_MAX;
}

bool DeleteFolderContents(const std::string& folder) {
  if (IsLink(folder)) return false;
  std::vector<FolderEntry> entries;
  if (!ListFolderAt(folder, entries)) return false;
  for (const auto& entry : entries) {
    const std::string path = JoinPath(folder, entry.name);
    // A symbolic link or junction, to a file or a folder, is removed as
    // one; a folder is looked at once more just before it is entered.
    if (entry.isFolder && !entry.isLink && !IsLink(path)) {
      if (!DeleteFolderContents(path) || !RemoveFolder(path)) return false;
    } else if (!DeleteFileAt(path)) {
      return false;
    }
  }
  return true;
}

}  // namespace sv
