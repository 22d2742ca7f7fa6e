// Tests of the engine's Windows layers (files, console, process services),
// built with mingw-w64 and run under wine or on Windows.
//
// Some checks need a child process: the same program started again with
// "--child=<mode>" as its first argument (see ChildMain).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace sv {
namespace {

// --- helpers -----------------------------------------------------------------

std::wstring Wide(const std::string& utf8) {
  // The first call has no buffer and returns the number of UTF-16 units needed; the second fills a
  // string of that size. The length is passed explicitly, so no terminator is counted and a NUL
  // inside the text is converted like other characters. "Café" is 5 bytes and becomes 4 units;
  // empty text gives 0 and an empty string.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  // The same two passes in the other direction. One character can change its length a lot: the
  // film emoji is 2 units in UTF-16 and 4 bytes in UTF-8, so the size has to be asked for, not
  // taken from the input.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

// A path for the checks that bypass the layer under test: std::filesystem
// with the long-path prefix, so it also reaches folders deeper than 260.
fs::path Native(const std::string& utf8) { return fs::path(L"\\\\?\\" + Wide(utf8)); }

std::string ReadNative(const std::string& utf8) {
  // Binary mode keeps "\r\n" as two bytes. A file that can't be opened reads as "", so comparing
  // with an empty string would not tell a missing file from an empty one.
  std::ifstream in(Native(utf8), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteNative(const std::string& utf8, const std::string& bytes) {
  // An existing file is cut to nothing first, and the bytes go out untranslated. The stream closes
  // on return, so it holds no handle when the layer under test opens the same file.
  std::ofstream out(Native(utf8), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder in the temporary folder, removed with its contents afterwards.
class TempFolder {
 public:
  // Tries numbered names until CreateDirectoryW succeeds. That call fails for a name that exists,
  // so success means the folder is new and belongs to this object alone.
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    std::wstring root(base, n);
    // GetTempPathW returns a path that ends in a backslash. It is dropped here because the
    // candidate name brings its own, and the prefixed form used by Native does not tidy up double
    // separators.
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    // Process id and tick count only spread the starting numbers, so that test programs running
    // side by side seldom meet. A collision just costs one more round.
    for (unsigned i = GetCurrentProcessId() * 131u + GetTickCount();; ++i) {
      std::wstring candidate = root + L"\\sarvo-win-" + std::to_wstring(i);
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        path_ = Utf8(candidate);
        break;
      }
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    // Goes through Native because some tests leave folders deeper than the ordinary path limit.
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(Native(path_), ignored);
  }
  // A copy would remove the same folder a second time, possibly while the other object is still in
  // use.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& str() const { return path_; }
  std::string operator/(const std::string& name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
};

// Returns name, folder flag and size of each entry as a set, so tests can compare a whole folder
// without depending on the order in which the system lists it. It checks with EXPECT because
// ASSERT can't be used in a function that returns a value.
std::set<std::tuple<std::string, bool, std::uint64_t>> Listing(const std::string& folder) {
  std::vector<FolderEntry> entries;
  EXPECT_TRUE(ListFolderAt(folder, entries)) << folder;
  std::set<std::tuple<std::string, bool, std::uint64_t>> result;
  for (const FolderEntry& e : entries) result.emplace(e.name, e.isFolder, e.size);
  // A set swallows exact duplicates. Comparing the sizes brings them to light: five entries that
  // shrink to four in the set mean that one came twice.
  EXPECT_EQ(result.size(), entries.size()) << "a name was listed twice";
  return result;
}

// --- child processes ------------------------------------------------------------

struct ChildResult {
  // Says something about the child's own result only when `finished` is true; otherwise the
  // process did not start or was ended from here.
  DWORD exitCode = 0;
  // Standard output and standard error together, since both are connected to one pipe.
  std::string output;
  // True only if the process was seen to end by itself in the time allowed. Tests assert this
  // before they look at the other two fields.
  bool finished = false;
};

// What the child finds on standard input. Closed is a pipe whose write end is shut at once, so a
// read meets the end. OneLineThenOpen holds two lines and stays open until the child is done, so a
// child that waits for the end of input hangs. Nul is the NUL device.
enum class ChildInput { Closed, OneLineThenOpen, Nul };

// Runs this program with `--child=<mode>` and the given rest of the command
// line, standard output on a pipe. Waits at most `timeoutMs`.
ChildResult RunChild(const std::string& mode, const std::wstring& rest, ChildInput input = ChildInput::Closed,
                     DWORD timeoutMs = 20000) {
  ChildResult result;
  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  // The quotes guard a program path with spaces. `rest` is appended as it stands, so it must begin
  // with a space and carry its own quoting. The string is not const because CreateProcessW may
  // write into the command line buffer.
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --child=" + Wide(mode) + rest;

  // Both ends of each pipe start out inheritable; the ends that stay with this process are taken
  // out again after each CreatePipe.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, inRead = nullptr, inWrite = nullptr;
  EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0));
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  if (input == ChildInput::Nul) {
    inRead = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  } else {
    EXPECT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    // If the child inherited the write end of its own standard input, the pipe would stay open as
    // long as the child lives, and it would never see the end of input in the Closed case.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION process{};
  // Handle inheritance has to be on (the TRUE), or the handles in `startup` would mean nothing in
  // the child.
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &process);
  EXPECT_TRUE(started) << "CreateProcessW failed: " << GetLastError();
  // The child has its own copies now. While this process still held the write end, the pipe would
  // not count as closed after the child's exit, and the read loop below would run until its
  // deadline.
  CloseHandle(outWrite);
  CloseHandle(inRead);
  if (inWrite) {
    if (input == ChildInput::OneLineThenOpen) {
      DWORD written;
      // 25 bytes are the two lines with their ends, 12 + 13. The second line is there so that
      // input is left over after one line has been taken.
      WriteFile(inWrite, "first line\r\nsecond line\r\n", 25, &written, nullptr);
    } else {
      CloseHandle(inWrite);
      inWrite = nullptr;
    }
  }
  // Without a process there is nothing to read or wait for. The remaining pipe ends are closed and
  // `finished` stays false.
  if (!started) {
    CloseHandle(outRead);
    if (inWrite) CloseHandle(inWrite);
    return result;
  }

  // Read until the child has closed its end (or the time is up).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // ReadFile on an empty pipe would block and make the time limit useless, so the loop peeks first
  // and reads just what is there. The deadline is looked at only when the pipe is empty, so output
  // that has already arrived is still collected.
  for (;;) {
    DWORD available = 0;
    // Peeking fails once the write end is closed and the pipe is drained, so the last bytes
    // written before the child's exit are not lost.
    if (!PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr)) break;  // closed
    if (available > 0) {
      std::string piece(available, '\0');
      DWORD got = 0;
      if (!ReadFile(outRead, piece.data(), available, &got, nullptr)) break;
      result.output.append(piece, 0, got);
    } else if (std::chrono::steady_clock::now() > deadline) {
      break;
    } else {
      Sleep(5);
    }
  }
  // A child closes its output slightly before the process has ended, so it gets two more seconds.
  // A child that ran past the deadline also gets them, and is then terminated and reported as not
  // finished.
  result.finished = WaitForSingleObject(process.hProcess, 2000) == WAIT_OBJECT_0;
  if (!result.finished) TerminateProcess(process.hProcess, 1);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(outRead);
  // Still open only for OneLineThenOpen. Closing it earlier would give the child an end of input,
  // which that case must not offer.
  if (inWrite) CloseHandle(inWrite);
  return result;
}

// --- paths ---------------------------------------------------------------------

// Names in several scripts, as they occur on real discs and in user folders.
const char* const UnicodeNames[] = {
    "00001.m2ts",
    "Café déjà vu.txt",
    "ディスク 00002.m2ts",
    "🎬 Film ✓.bin",
    "Ørsted – Ωmega (2).mpls",
};

// Writes through the layer and checks through std::filesystem, then the other way round with the
// layer's own queries. A name garbled in the same way by creating and by looking up would pass the
// layer's queries but not the native ones.
TEST(WinPathTest, UnicodeFileNamesRoundTrip) {
  TempFolder dir;
  const std::string folder = dir / "Sammlung ディスク 🎞";
  ASSERT_TRUE(CreateFolder(folder));
  ASSERT_TRUE(fs::is_directory(Native(folder))) << "folder name did not reach the file system intact";
  EXPECT_TRUE(FolderExistsAt(folder));

  std::set<std::tuple<std::string, bool, std::uint64_t>> expected;
  for (const char* name : UnicodeNames) {
    SCOPED_TRACE(name);
    const std::string path = JoinPath(folder, name);
    const std::string contents = std::string("contents of ") + name;
    File file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_EQ(file.Write(contents.data(), static_cast<std::int64_t>(contents.size())),
              static_cast<std::int64_t>(contents.size()));
    // A file being created is shared with nobody, so ReadNative could not open it before this.
    file.Close();

    EXPECT_EQ(ReadNative(path), contents);
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FolderExistsAt(path));
    EXPECT_EQ(FileSizeAt(path), static_cast<std::int64_t>(contents.size()));
    std::string read;
    EXPECT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, contents);
    expected.emplace(name, false, contents.size());
  }
  EXPECT_EQ(Listing(folder), expected);
  // Folders are expected with size 0 in a listing.
  EXPECT_EQ(Listing(dir.str()), (std::set<std::tuple<std::string, bool, std::uint64_t>>{
                                    {"Sammlung ディスク 🎞", true, 0}}));
}

// Nested folders whose full path runs well past the old 260-character limit.
std::string DeepFolder(const std::string& base, int levels) {
  std::string path = base;
  // Each level adds about 40 UTF-16 units: 39 for the name and one separator. Nine levels give
  // 360, to which the base folder and the file name are added.
  for (int i = 0; i < levels; ++i) path = JoinPath(path, "Ebene-" + std::to_string(i) + "-ディスク-abcdefghijklmnopqrstuvwxyz");
  return path;
}

TEST(WinPathTest, LongPathsWork) {
  TempFolder dir;
  const std::string deep = DeepFolder(dir.str(), 9);
  const std::string file = JoinPath(deep, "00001.m2ts");
  // Measured in UTF-16 units, as Windows counts path lengths. The byte length would be larger
  // because of the Japanese letters and could hide a path that is too short for this test.
  ASSERT_GT(Wide(file).size(), 400u);

  ASSERT_TRUE(CreateFolders(deep));
  EXPECT_TRUE(fs::is_directory(Native(deep)));
  EXPECT_TRUE(FolderExistsAt(deep));
  EXPECT_TRUE(CreateFolders(deep)) << "an existing folder counts as made";

  const std::string bytes(100000, 'x');
  File out;
  ASSERT_TRUE(out.Create(file));
  EXPECT_EQ(out.Write(bytes.data(), 100000), 100000);
  out.Close();
  EXPECT_EQ(ReadNative(file), bytes);
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(FileSizeAt(file), 100000);

  File in;
  ASSERT_TRUE(in.OpenRead(file));
  EXPECT_EQ(in.Size(), 100000);
  // Leaves 10 of the 100000 bytes, so the read below asks for 64 and must report 10, a short read
  // at the end and not an error.
  ASSERT_TRUE(in.Seek(99990));
  char tail[64];
  EXPECT_EQ(in.Read(tail, sizeof tail), 10);
  in.Close();

  EXPECT_EQ(Listing(deep), (std::set<std::tuple<std::string, bool, std::uint64_t>>{{"00001.m2ts", false, 100000}}));
  const std::string renamed = JoinPath(deep, "00001 umbenannt.m2ts");
  EXPECT_TRUE(RenameFile(file, renamed));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(DeleteFileAt(renamed));
  EXPECT_FALSE(PathExists(renamed));

  // Removing the levels bottom-up leaves the temporary folder empty.
  for (std::string level = deep; level != dir.str(); level = level.substr(0, level.rfind('\\'))) {
    // RemoveFolder refuses a folder with something in it, so the order must be deepest first. Each
    // round cuts the path at its last backslash until the temporary folder itself is reached.
    // ASSERT leaves the loop at the first failure.
    ASSERT_TRUE(RemoveFolder(level)) << level;
  }
  EXPECT_TRUE(fs::is_empty(Native(dir.str())));
}

// Restores the current folder when a test has changed it.
class CurrentFolder {
 public:
  CurrentFolder() {
    wchar_t buffer[4096];
    // GetCurrentDirectoryW returns the length without the terminator, which serves as the count
    // for assign. Arguments are evaluated before the call, so the buffer is filled by the time it
    // is copied.
    saved_.assign(buffer, GetCurrentDirectoryW(4096, buffer));
  }
  ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

TEST(WinPathTest, RelativeLongPathIsResolvedAgainstTheCurrentFolder) {
  TempFolder dir;
  // Declared after `dir`, so it is destroyed first and the process leaves the folder before
  // TempFolder removes it. Windows does not remove a folder that is the current folder of a
  // process.
  CurrentFolder keep;
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(dir.str()).c_str()));
  std::string relative = "rel";
  // Each round adds 43 bytes or 40 UTF-16 units, so the path has 347 bytes and 323 units at the
  // end: past 260 by either count, even before the current folder is put in front.
  for (int i = 0; i < 8; ++i) relative += "/Ordner-" + std::to_string(i) + "-ÄÖÜ-abcdefghijklmnopqrstuvwxyz";
  ASSERT_GT(relative.size(), 260u);

  ASSERT_TRUE(CreateFolders(relative));
  File out;
  ASSERT_TRUE(out.Create(relative + "/clip.m2ts"));
  out.Close();

  std::string absolute = dir.str() + "\\" + relative + "\\clip.m2ts";
  // Native adds the long-path prefix, and Windows takes a prefixed path literally: a forward slash
  // in it would not count as a separator.
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_TRUE(FileExists(absolute));
  EXPECT_TRUE(fs::exists(Native(absolute)));
}

// Different spellings of one file: the way paths are built by concatenation,
// or typed by a user, must all reach it.
TEST(WinPathTest, SpellingsOfOnePath) {
  TempFolder dir;
  ASSERT_TRUE(CreateFolder(dir / "BDMV"));
  // Eight bytes, the size that each spelling below must report.
  WriteNative(dir / "BDMV\\index.bdmv", "INDX0200");
  const std::string base = dir.str();
  const std::string spellings[] = {
      base + "\\BDMV\\index.bdmv",
      base + "/BDMV/index.bdmv",
      base + "\\\\BDMV\\index.bdmv",        // a source folder given with a trailing backslash
      base + "\\BDMV\\.\\index.bdmv",
      base + "\\BDMV\\STREAM\\..\\index.bdmv",  // ".." over a folder that does not exist
      "\\\\?\\" + base + "\\BDMV\\index.bdmv",  // already prefixed
  };
  // Each round opens the file in an object of its own, which closes it before the next spelling is
  // tried.
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(FileSizeAt(path), 8);
    File file;
    EXPECT_TRUE(file.OpenRead(path));
  }
  // The same question for folders: a trailing backslash must not change the answer, neither for
  // the existence test nor for the listing.
  EXPECT_TRUE(FolderExistsAt(base + "\\BDMV\\"));
  EXPECT_EQ(Listing(base + "\\BDMV\\").size(), 1u);
}

TEST(WinPathTest, EmptyAndMalformedPathsNameNothing) {
  TempFolder dir;
  // The bytes FF and FE occur nowhere in valid UTF-8. The last name is built with its length, 8,
  // because otherwise the string would end at the NUL and become the perfectly good name "nul".
  const std::string bad[] = {"", dir / "bad\xff\xfename", dir / std::string("nul\0byte", 8)};
  for (const std::string& path : bad) {
    // PrintToString shows unprintable bytes as escapes, so a failure message tells which of the
    // paths it was.
    SCOPED_TRACE(testing::PrintToString(path));
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FolderExistsAt(path));
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(IsLink(path));
    EXPECT_FALSE(CreateFolder(path));
    EXPECT_FALSE(CreateFolders(path));
    File file;
    EXPECT_FALSE(file.Create(path));
    EXPECT_FALSE(file.OpenRead(path));
    std::vector<FolderEntry> entries;
    EXPECT_FALSE(ListFolderAt(path, entries));
    // -1 stands for "no such file"; 0 would be the size of an empty one.
    EXPECT_EQ(FileSizeAt(path), -1);
  }
  EXPECT_TRUE(fs::is_empty(Native(dir.str()))) << "a malformed name created something";
}

// --- files -----------------------------------------------------------------------

TEST(WinFileTest, ReadOpensShareOnlyReadingAndCreateSharesNothing) {
  TempFolder dir;
  const std::string path = dir / "00001.m2ts";
  WriteNative(path, "0123456789");

  File first, second, writer;
  ASSERT_TRUE(first.OpenRead(path));
  EXPECT_TRUE(second.OpenRead(path)) << "two readers at once";
  // Create would replace the contents, so it has to fail while readers are open. The two readers
  // are closed before the next part, which needs the file free.
  EXPECT_FALSE(writer.Create(path)) << "replaced while being read";
  first.Close();
  second.Close();

  // A file someone else has open for writing is not opened for reading.
  HANDLE other = CreateFileW(Native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The other handle allows reading and writing by others, so the refusal comes from OpenRead's
  // side: it does not tolerate a writer, and one is already there.
  EXPECT_FALSE(first.OpenRead(path));
  CloseHandle(other);

  ASSERT_TRUE(writer.Create(path));
  EXPECT_FALSE(first.OpenRead(path)) << "read while being created";
  HANDLE reader = CreateFileW(Native(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  // This open tolerates both readers and writers, so only the sharing chosen by Create can be what
  // turns it away.
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << "a new file is shared with nobody";
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  writer.Close();
  EXPECT_TRUE(first.OpenRead(path));
}

TEST(WinFileTest, CreateReplacesReadSeekAndSize) {
  TempFolder dir;
  const std::string path = dir / "clip.m2ts";
  WriteNative(path, std::string(50, 'o'));

  File file;
  // The test writes and then reads through one object, so Create has to open the file for reading
  // as well as writing.
  ASSERT_TRUE(file.Create(path));
  EXPECT_EQ(file.Size(), 0) << "an existing file is replaced, not appended to";
  EXPECT_EQ(file.Write("hello world", 11), 11);
  EXPECT_EQ(file.Size(), 11);
  // Position 6 in "hello world" is the "w", which leaves 5 bytes for a read that asks for 100.
  ASSERT_TRUE(file.Seek(6));
  char buffer[100] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0) << "at the end";
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(file.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  // The handle changes its owner. The source must report itself closed with -1 as its handle, or
  // two objects would close the same one.
  File moved(std::move(file));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.NativeHandle(), -1);
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Size(), 11);
  moved.Close();
  EXPECT_EQ(ReadNative(path), "hello world");

  // A closed file does nothing and says so.
  EXPECT_EQ(moved.Read(buffer, 1), 0);
  EXPECT_EQ(moved.Write("x", 1), 0);
  EXPECT_EQ(moved.Size(), -1);
  EXPECT_FALSE(moved.Seek(0));
  // The object is tried again after Close, and a failed open is an ordinary false.
  EXPECT_FALSE(moved.OpenRead(dir / "missing"));
  EXPECT_FALSE(moved.OpenRead(dir.str())) << "a folder is not opened as a file";
}

TEST(WinFileTest, SizesAndPositionsBeyondFourGigabytes) {
  TempFolder dir;
  const std::string path = dir / "big.m2ts";
  // 2^32 + 6144 is 4294973440. A position cut to 32 bits would come out as 6144 and the file would
  // be 6147 bytes long, so an error of that kind can't go unnoticed. The 1 is 64 bits wide before
  // the shift, as an int has no room for it.
  const std::uint64_t beyond = (std::uint64_t{1} << 32) + 6144;
  {
    File file;
    ASSERT_TRUE(file.Create(path));
    // Seeking past the end and writing there extends the file, so the test gets its size without
    // writing four gigabytes itself.
    ASSERT_TRUE(file.Seek(beyond));
    ASSERT_EQ(file.Write("END", 3), 3);
    EXPECT_EQ(file.Size(), static_cast<std::int64_t>(beyond + 3));
  }
  EXPECT_EQ(FileSizeAt(path), static_cast<std::int64_t>(beyond + 3));
  EXPECT_EQ(Listing(dir.str()), (std::set<std::tuple<std::string, bool, std::uint64_t>>{{"big.m2ts", false, beyond + 3}}));
  File file;
  ASSERT_TRUE(file.OpenRead(path));
  ASSERT_TRUE(file.Seek(beyond));
  // Zeroed and larger than the 3 bytes expected, so what was read is followed by a NUL and can be
  // turned into a string directly.
  char end[8] = {};
  EXPECT_EQ(file.Read(end, sizeof end), 3);
  EXPECT_EQ(std::string(end), "END");
}

TEST(WinFileTest, ReadWholeFile) {
  TempFolder dir;
  // Starts with text in it, so that reading the empty file below shows that the old contents are
  // cleared and not kept.
  std::string contents = "stale";
  EXPECT_FALSE(ReadWholeFile(dir / "missing.txt", contents));
  EXPECT_FALSE(ReadWholeFile(dir.str(), contents)) << "a folder";

  WriteNative(dir / "empty.txt", "");
  EXPECT_TRUE(ReadWholeFile(dir / "empty.txt", contents));
  EXPECT_EQ(contents, "");

  // Mixes "\r\n", a bare "\n", an empty line and a last line without an end. A read in text mode
  // would turn "\r\n" into "\n" and fail the comparison.
  const std::string lines = "-f\r\n-t\nZ:\\Ziel ディスク\r\n\r\nlast";
  WriteNative(dir / "params.txt", lines);
  EXPECT_TRUE(ReadWholeFile(dir / "params.txt", contents));
  EXPECT_EQ(contents, lines) << "bytes exactly as stored, no line-end translation";
}

// --- folders ---------------------------------------------------------------------

TEST(WinFolderTest, ListFolderAtShowsEverythingButDotEntries) {
  TempFolder dir;
  WriteNative(dir / "00001.m2ts", "12345");
  WriteNative(dir / "empty.bin", "");
  WriteNative(dir / "hidden.sys", "abc");
  ASSERT_TRUE(SetFileAttributesW(Native(dir / "hidden.sys").c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateFolder(dir / "CLIPINF"));
  ASSERT_TRUE(CreateFolder(dir / ".hidden folder"));

  std::vector<FolderEntry> entries(3);  // whatever was in the vector goes
  ASSERT_TRUE(ListFolderAt(dir.str(), entries));
  for (const FolderEntry& e : entries) EXPECT_FALSE(e.isLink) << e.name;
  EXPECT_EQ(Listing(dir.str()), (std::set<std::tuple<std::string, bool, std::uint64_t>>{
                                    {"00001.m2ts", false, 5},
                                    {"empty.bin", false, 0},
                                    {"hidden.sys", false, 3},
                                    {"CLIPINF", true, 0},
                                    {".hidden folder", true, 0},
                                }));
  // The vector still holds the entries of the parent folder, so an empty result proves that they
  // were dropped.
  EXPECT_TRUE(ListFolderAt(dir / "CLIPINF", entries));
  EXPECT_TRUE(entries.empty());

  EXPECT_FALSE(ListFolderAt(dir / "missing", entries));
  EXPECT_FALSE(ListFolderAt(dir / "00001.m2ts", entries)) << "a file is no folder";
  // A read-only file can't be deleted, so the attributes are reset before TempFolder removes
  // everything.
  SetFileAttributesW(Native(dir / "hidden.sys").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WinFolderTest, ExistenceTests) {
  TempFolder dir;
  WriteNative(dir / "file", "x");
  ASSERT_TRUE(CreateFolder(dir / "folder"));
  // The expected answers of FileExists, FolderExistsAt and PathExists, in this order.
  struct Case {
    std::string path;
    bool file, folder, any;
  };
  const Case cases[] = {
      {dir / "file", true, false, true},
      {dir / "folder", false, true, true},
      {dir / "missing", false, false, false},
      {dir / "missing\\deeper", false, false, false},
      {dir / "file\\below a file", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(c.path), c.file);
    EXPECT_EQ(FolderExistsAt(c.path), c.folder);
    EXPECT_EQ(PathExists(c.path), c.any);
    EXPECT_FALSE(IsLink(c.path));
  }
  EXPECT_EQ(FileSizeAt(dir / "folder"), -1);
}

TEST(WinFolderTest, CreateForceRemoveRenameDelete) {
  TempFolder dir;
  EXPECT_TRUE(CreateFolder(dir / "STREAM"));
  EXPECT_FALSE(CreateFolder(dir / "STREAM")) << "exists already";
  // CreateFolder makes a single level; a missing parent is a failure and is not created on the
  // way. CreateFolders below is the one that fills in the levels.
  EXPECT_FALSE(CreateFolder(dir / "no parent\\child"));
  EXPECT_FALSE(FolderExistsAt(dir / "no parent"));

  EXPECT_TRUE(CreateFolders(dir / "a\\b\\c\\"));
  EXPECT_TRUE(FolderExistsAt(dir / "a\\b\\c"));
  WriteNative(dir / "a\\in the way", "x");
  EXPECT_FALSE(CreateFolders(dir / "a\\in the way\\d")) << "a file stands where a folder must be";
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  // The first three characters of a path such as "C:\Windows" are the drive's root. It can't be
  // created, yet it exists, so CreateFolders must count it as made.
  const std::string drive = Utf8(std::wstring(windows, 3));  // "C:\"
  EXPECT_TRUE(CreateFolders(drive)) << drive;

  EXPECT_FALSE(RemoveFolder(dir / "a")) << "not empty";
  EXPECT_TRUE(RemoveFolder(dir / "a\\b\\c"));
  EXPECT_FALSE(FolderExistsAt(dir / "a\\b\\c"));

  WriteNative(dir / "one", "1");
  WriteNative(dir / "two", "2");
  EXPECT_FALSE(RenameFile(dir / "one", dir / "two")) << "never replaces";
  EXPECT_EQ(ReadNative(dir / "two"), "2");
  // The target lies in another folder: a rename also moves.
  EXPECT_TRUE(RenameFile(dir / "one", dir / "STREAM\\three"));
  EXPECT_EQ(ReadNative(dir / "STREAM\\three"), "1");
  EXPECT_FALSE(FileExists(dir / "one"));

  EXPECT_TRUE(DeleteFileAt(dir / "two"));
  EXPECT_FALSE(DeleteFileAt(dir / "two")) << "gone already";
  EXPECT_FALSE(DeleteFileAt(dir / "STREAM")) << "a real folder is no file";
  EXPECT_TRUE(FolderExistsAt(dir / "STREAM"));
}

TEST(WinFolderTest, IdentityIsTheSameForEverySpelling) {
  TempFolder dir;
  ASSERT_TRUE(CreateFolders(dir / "Disc\\BDMV"));
  WriteNative(dir / "Disc\\BDMV\\index.bdmv", "i");
  const auto disc = IdentityOf(dir / "Disc");
  // Must hold before the comparisons: two empty results are equal to each other and would let them
  // pass without an identity.
  ASSERT_TRUE(disc.has_value());
  EXPECT_EQ(IdentityOf(dir / "Disc\\."), disc);
  EXPECT_EQ(IdentityOf(dir / "Disc\\BDMV\\.."), disc);
  // Windows file names ignore case, so another capitalisation is still the same folder.
  EXPECT_EQ(IdentityOf(dir / "DISC"), disc);
  EXPECT_NE(IdentityOf(dir / "Disc\\BDMV"), disc);
  EXPECT_FALSE(IdentityOf(dir / "missing").has_value());
  File file;
  ASSERT_TRUE(file.OpenRead(dir / "Disc\\BDMV\\index.bdmv"));
  // An open file and its path must give equal identities, so that one can be checked against the
  // other.
  EXPECT_EQ(IdentityOf(file), IdentityOf(dir / "Disc\\BDMV\\index.bdmv"));

  EXPECT_TRUE(LiesWithin(dir / "Disc\\BDMV", dir / "Disc"));
  // A folder counts as lying within itself, here under a different spelling. The next check shows
  // that the relation does not hold from parent to child.
  EXPECT_TRUE(LiesWithin(dir / "Disc", dir / "disc\\."));
  EXPECT_FALSE(LiesWithin(dir / "Disc", dir / "Disc\\BDMV"));
  EXPECT_FALSE(LiesWithin(dir / "missing", dir / "Disc"));
}

// The lock is one per folder, whatever spelling reaches it, puts nothing
// into the folder, and goes with its owner.
TEST(WinFolderTest, FolderLockIsExclusiveAndLeavesNoFile) {
  TempFolder dir;
  ASSERT_TRUE(CreateFolder(dir / "Share"));
  {
    FolderLock first;
    EXPECT_EQ(first.Take(dir / "Share"), FolderLock::Result::Taken);
    FolderLock second;
    // Differs in case and ends in "\.", so the lock can't be based on the text of the path.
    EXPECT_EQ(second.Take(dir / "SHARE\\."), FolderLock::Result::InUse);
    EXPECT_TRUE(Listing(dir / "Share").empty());
  }
  FolderLock again;
  // Both locks of the block above are destroyed by now. Success shows that the first gave the
  // folder free and that the refused attempt left nothing behind.
  EXPECT_EQ(again.Take(dir / "Share"), FolderLock::Result::Taken);
  FolderLock missing;
  // Failed is kept apart from InUse: a folder that does not exist is not one that somebody else
  // holds.
  EXPECT_EQ(missing.Take(dir / "missing"), FolderLock::Result::Failed);
}

TEST(WinFolderTest, DeleteFolderContentsRemovesEverythingInside) {
  TempFolder dir;
  ASSERT_TRUE(CreateFolders(dir / "Target\\BDMV\\STREAM"));
  WriteNative(dir / "Target\\BDMV\\index.bdmv", "i");
  WriteNative(dir / "Target\\BDMV\\STREAM\\00001.m2ts", "c");
  ASSERT_TRUE(DeleteFolderContents(dir / "Target"));
  // The contents go, several levels deep, but the folder itself stays.
  EXPECT_TRUE(FolderExistsAt(dir / "Target"));
  EXPECT_TRUE(Listing(dir / "Target").empty());
}

TEST(WinFileTest, FailuresKeepTheSystemsReason) {
  TempFolder dir;
  File file;
  // An object that has not failed yet has no reason to give.
  EXPECT_EQ(file.LastError(), "");
  EXPECT_FALSE(file.Create(dir / "no folder\\file"));
  EXPECT_FALSE(file.LastError().empty());
  EXPECT_FALSE(SystemErrorText(ERROR_DISK_FULL).empty());
  // Windows message texts usually end in a line break, which would split a message that has the
  // reason in the middle.
  EXPECT_NE(SystemErrorText(ERROR_DISK_FULL).back(), '\n');
}

TEST(WinFolderTest, RenameReplacingTakesTheOldNameInOneStep) {
  TempFolder dir;
  WriteNative(dir / "restore.disc.sarvo-partial", "new");
  WriteNative(dir / "restore.disc", "old");
  EXPECT_TRUE(RenameReplacing(dir / "restore.disc.sarvo-partial", dir / "restore.disc"));
  EXPECT_EQ(ReadNative(dir / "restore.disc"), "new");
  EXPECT_FALSE(FileExists(dir / "restore.disc.sarvo-partial"));
  WriteNative(dir / "again", "again");
  EXPECT_TRUE(RenameReplacing(dir / "again", dir / "fresh")) << "nothing to replace";
  EXPECT_EQ(ReadNative(dir / "fresh"), "again");
  // A rename that fails must leave the target as it was, which the next check confirms.
  EXPECT_FALSE(RenameReplacing(dir / "missing", dir / "fresh"));
  EXPECT_EQ(ReadNative(dir / "fresh"), "again");
}

// The flushes that a run makes before it reports success: an open file, a
// written file opened again, and folders (a drive's root too). What is not
// there, or is of the other kind, is a failure.
TEST(WinFolderTest, FlushesOfFilesAndFolders) {
  TempFolder dir;
  File file;
  ASSERT_TRUE(file.Create(dir / "00001.m2ts"));
  ASSERT_EQ(file.Write("bytes", 5), 5);
  // Flushed while still open for writing; the same call on the closed object is a failure.
  EXPECT_TRUE(file.Flush());
  file.Close();
  EXPECT_FALSE(file.Flush()) << "closed";
  EXPECT_EQ(ReadNative(dir / "00001.m2ts"), "bytes");

  EXPECT_TRUE(FlushFileAt(dir / "00001.m2ts"));
  EXPECT_TRUE(CreateFolders(dir / "BDMV\\STREAM"));
  EXPECT_TRUE(FlushFolder(dir / "BDMV\\STREAM"));
  EXPECT_TRUE(FlushFolder(dir.str()));
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  EXPECT_TRUE(FlushFolder(Utf8(std::wstring(windows, 3)))) << "the root of the system drive";

  EXPECT_FALSE(FlushFileAt(dir / "missing"));
  EXPECT_FALSE(FlushFolder(dir / "missing"));
  EXPECT_FALSE(FlushFileAt(dir / "BDMV")) << "a folder is no file";
  EXPECT_FALSE(FlushFolder(dir / "00001.m2ts")) << "a file is no folder";
}
// --- process services -------------------------------------------------------------

TEST(WinSystemTest, ExecutablePathNamesThisProgram) {
  const std::string path = ExecutablePath();
  // Needed before the substr below: with fewer than 4 characters, the subtraction would wrap round
  // and substr would throw.
  ASSERT_GT(path.size(), 4u);
  EXPECT_EQ(path.substr(path.size() - 4), ".exe");
  EXPECT_TRUE(FileExists(path)) << path;
  // The part before the last backslash must be an existing folder, so the path is a full one and
  // not just a file name.
  EXPECT_TRUE(FolderExistsAt(path.substr(0, path.rfind('\\'))));
}

// The separator is the one the user chose in the regional settings, in
// UTF-8. The user's setting is changed for the test and put back after it.
TEST(WinSystemTest, UserDecimalSeparatorFollowsTheUserSettings) {
  wchar_t saved[16] = {};
  // The count returned includes the terminator, so more than 1 means that at least one character
  // was saved and there is something to put back.
  ASSERT_GT(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, saved, 16), 1);
  // Restores the setting in its destructor, so it also happens when an ASSERT leaves the test
  // early. It keeps just a pointer, so `saved` must be declared before it and outlive it.
  struct PutBack {
    const wchar_t* value;
    ~PutBack() { SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, value); }
  } putBack{saved};

  // U+066B in UTF-8 is D9 AB: its upper five bits, 11001, go into the first byte and its lower
  // six, 101011, into the second.
  const struct {
    const wchar_t* setting;
    const char* expected;
  } cases[] = {{L",", ","}, {L"\u066B", "\xD9\xAB"}, {L".", "."}};  // U+066B: Arabic decimal separator
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_TRUE(SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, c.setting));
    EXPECT_EQ(UserDecimalSeparator(), c.expected);
  }
}

TEST(WinSystemTest, ArgumentsAreSplitAndKeptAsUtf8) {
  // Covers the rules of the Windows command line: quotes hold spaces together, "" is an argument
  // of its own, backslashes are literal unless a quote follows them, and \" is a quote. The child
  // prints one argument per line, so the empty one appears as an empty line, and "@p.txt" must
  // arrive unexpanded.
  const ChildResult child =
      RunChild("args", L" -t \"Z:\\Ziel mit Leerzeichen\" \"\" Café \"ディスク 🎬\" a\\\\b \"say \\\"hi\\\"\" @p.txt");
  ASSERT_TRUE(child.finished);
  EXPECT_EQ(child.exitCode, 0u);
  EXPECT_EQ(child.output,
            "--child=args\n-t\nZ:\\Ziel mit Leerzeichen\n\nCafé\nディスク 🎬\na\\\\b\nsay \"hi\"\n@p.txt\n");
}

TEST(WinSystemTest, EndProcessPassesTheCodeOnAndFlushesOutput) {
  // Windows exit codes are unsigned 32-bit numbers, so -1 comes back as 4294967295.
  const struct {
    const wchar_t* argument;
    DWORD expected;
  } cases[] = {{L" 0", 0}, {L" 9", 9}, {L" 99", 99}, {L" -1", 4294967295u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.argument));
    const ChildResult child = RunChild("exit", c.argument);
    ASSERT_TRUE(child.finished) << "a busy thread kept the process alive";
    EXPECT_EQ(child.exitCode, c.expected);
    EXPECT_EQ(child.output, "buffered text") << "C stdio was not flushed";
  }
}

// --- console ----------------------------------------------------------------------

TEST(WinConsoleTest, StdoutBytesReachAPipeUnchanged) {
  const ChildResult child = RunChild("write", L"");
  ASSERT_TRUE(child.finished);
  // The pieces written by the "write" mode, joined. The bare "\n\r" must not become "\r\n\r",
  // which is what a stream in text mode would make of it, and the empty write adds nothing.
  EXPECT_EQ(child.output, "Sarvo Start\r\n-\n\rExit Code: 0\n\rGrüße ディスク 🎬\r\nno line end");
}

TEST(WinConsoleTest, SkipStdinLineTakesOneLineOrStopsAtTheEnd) {
  const struct {
    ChildInput input;
    const char* name;
  } cases[] = {{ChildInput::OneLineThenOpen, "one line, pipe kept open"},
               {ChildInput::Closed, "closed pipe"},
               {ChildInput::Nul, "NUL device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A child that waits too long is ended by RunChild, so a failure shows up as an unfinished
    // child and not as a test run that hangs.
    const ChildResult child = RunChild("skipline", L"", c.input, 10000);
    ASSERT_TRUE(child.finished) << "SkipStdinLine kept waiting";
    EXPECT_EQ(child.output, "skipped");
  }
}

TEST(WinConsoleTest, NoConsoleEventsWithoutAConsole) {
  const ChildResult child = RunChild("noconsole", L"");
  ASSERT_TRUE(child.finished);
  // Standard input is a closed pipe here. The bool is printed as a number, so false appears as 0.
  EXPECT_EQ(child.output, "pending=0 read=0");
}

// The next two need a real console on standard input and output; the wine
// tests run them under a pseudo-terminal, which wine turns into one. Without
// a console they are skipped, unless SARVO_REQUIRE_CONSOLE says that this run
// is the one that must have it.
bool StdinIsConsole() {
  DWORD mode;
  // GetConsoleMode succeeds for console handles and fails for a pipe, a file or NUL, which makes
  // it a test for the kind of handle.
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// A macro and not a function because FAIL and GTEST_SKIP return from the function they stand in,
// which must be the test itself. The do-while makes it one statement, so it can be followed by a
// semicolon anywhere.
#define SKIP_WITHOUT_CONSOLE(hasConsole, what)                                 \
  do {                                                                         \
    if (!(hasConsole)) {                                                       \
      if (std::getenv("SARVO_REQUIRE_CONSOLE")) FAIL() << what " is not a console"; \
      GTEST_SKIP() << what " is not a console";                                \
    }                                                                          \
  } while (false)

TEST(WinConsoleTest, KeyEventsComeFromTheConsoleBuffer) {
  SKIP_WITHOUT_CONSOLE(StdinIsConsole(), "standard input");
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Events left over from earlier would come first and spoil both the count and the order checked
  // below.
  ASSERT_TRUE(FlushConsoleInputBuffer(input));

  INPUT_RECORD records[5] = {};
  // Fills in one key record. The character goes in as a single byte, matching WriteConsoleInputA.
  auto key = [](INPUT_RECORD& r, BOOL down, WORD vk, char ch, DWORD state) {
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.AsciiChar = ch;
    r.Event.KeyEvent.dwControlKeyState = state;
  };
  key(records[0], TRUE, 0x45, 'e', 0);
  key(records[1], FALSE, 0x45, 'e', 0);
  // An event that is no key. It must be counted and delivered as well, with the key fields at
  // zero.
  records[2].EventType = FOCUS_EVENT;
  key(records[3], TRUE, 0x74, 0, LEFT_ALT_PRESSED | SHIFT_PRESSED);          // F5
  // 0x80 is negative where char is signed. It has to arrive as 128, not widened with its sign.
  key(records[4], TRUE, 0x51, static_cast<char>(0x80), RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED);  // AltGr, 8-bit char
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(input, records, 5, &written));
  ASSERT_EQ(written, 5u);
  EXPECT_EQ(PendingConsoleEvents(), 5u);

  struct Expected {
    bool isKey, down;
    std::uint16_t vk;
    std::uint8_t ch;
    std::uint32_t state;
  };
  const Expected expected[] = {
      {true, true, 0x45, 'e', 0},
      {true, false, 0x45, 'e', 0},
      {false, false, 0, 0, 0},
      {true, true, 0x74, 0, LeftAltPressed | ShiftPressed},
      {true, true, 0x51, 0x80, RightAltPressed | LeftCtrlPressed},
  };
  for (const Expected& e : expected) {
    ConsoleEvent event;
    event.ch = 99;  // stale values must not survive
    ASSERT_TRUE(ReadConsoleEvent(event));
    EXPECT_EQ(event.isKeyEvent, e.isKey);
    EXPECT_EQ(event.keyDown, e.down);
    EXPECT_EQ(event.virtualKey, e.vk);
    EXPECT_EQ(event.ch, e.ch);
    // The low five bits are the Alt, Ctrl and Shift states. Num Lock, Caps Lock and the like have
    // higher bits and depend on the keyboard's state, so they are masked out.
    EXPECT_EQ(event.controlState & 0x1F, e.state);
  }
  // No check that the buffer is empty now: a pseudo-terminal may add input
  // of its own once the console reads from it.
}

std::wstring WithoutSpaces(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
  return text;
}

// The characters of `cells` console cells from `start` on, without spaces:
// wide characters can take two cells, and the padding is left out with them.
std::wstring ScreenText(HANDLE output, COORD start, std::size_t cells) {
  std::wstring screen(cells, L'\0');
  DWORD read = 0;
  // A failed read gives an empty string, which then fails the caller's comparison.
  if (!ReadConsoleOutputCharacterW(output, screen.data(), static_cast<DWORD>(screen.size()), start, &read)) return {};
  screen.resize(read);
  return WithoutSpaces(screen);
}

TEST(WinConsoleTest, UnicodeTextReachesTheConsoleScreen) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  SKIP_WITHOUT_CONSOLE(GetConsoleScreenBufferInfo(output, &info), "standard output");

  // Starts a new line, so the text begins at the left edge. The cursor position is taken after
  // this and before the text, as it marks where to read.
  WriteStdout("\r\n");
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  const COORD start = info.dwCursorPosition;
  const std::wstring text = L"Grüße – ディスク Ωmega";
  WriteStdout(Utf8(text));
  const std::wstring plain = WithoutSpaces(text);
  // The text has 18 characters, three of them spaces, so 15 are compared. The substr cuts off
  // whatever else the cells held.
  EXPECT_EQ(ScreenText(output, start, text.size()).substr(0, plain.size()), plain);
  WriteStdout("\r\n");
}

// SarvoInfo's table in a console: the folder's name in any script reaches
// the screen as it is, through the console's wide-character API. The
// program comes from SARVO_INFO_EXE and shares this test's console.
TEST(WinConsoleTest, UnicodeTextOfSarvoInfoReachesTheConsoleScreen) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  SKIP_WITHOUT_CONSOLE(GetConsoleScreenBufferInfo(output, &info), "standard output");
  const char* program = std::getenv("SARVO_INFO_EXE");
  if (!program || !*program) GTEST_SKIP() << "SARVO_INFO_EXE names no SarvoInfo.exe";

  TempFolder dir;
  const std::wstring name = L"タイトル Grüße 🎬";
  const std::string disc = dir / Utf8(name);
  // Parents come first because CreateFolder makes one level at a time; the empty entry is the disc
  // folder itself.
  for (const char* folder : {"", "\\BDMV", "\\BDMV\\CLIPINF", "\\BDMV\\PLAYLIST", "\\BDMV\\STREAM"})
    ASSERT_TRUE(CreateFolder(disc + folder)) << folder;

  WriteStdout("\r\n");
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  const COORD start = info.dwCursorPosition;
  std::wstring commandLine = L"\"" + Wide(program) + L"\" --text \"" + Wide(disc) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No redirected handles and no creation flags, unlike in RunChild, so the program writes to the
  // console that this test reads.
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process))
      << GetLastError();
  // The screen may be read only after the program has ended, or its text might not be there yet.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  // Starts at 1 so that a failed query of the exit code can't pass for success.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(code, 0u);

  // Its first line, "Source:  <folder>", from where the cursor stood.
  ASSERT_TRUE(GetConsoleScreenBufferInfo(output, &info));
  // Four rows of the console, 320 cells at a width of 80, because the temporary folder's path can
  // push the name past the first row.
  const std::wstring screen = ScreenText(output, start, static_cast<std::size_t>(info.dwSize.X) * 4);
  // Searches instead of comparing, since the label and the parent path stand before the name.
  // ScreenText drops spaces, so they are taken out of the name as well.
  EXPECT_NE(screen.find(WithoutSpaces(name)), std::wstring::npos) << Utf8(screen);
  WriteStdout("\r\n");
}

// --- the child side ---------------------------------------------------------------

int ChildMain(const std::string& mode, int argc, char** argv) {
  // Each mode does one thing and writes its result to standard output, where the matching test
  // compares it exactly. A change to a text here needs the same change there.
  if (mode == "args") {
    std::string joined;
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    // Starts at 1 to leave out the program's own path, which differs from machine to machine.
    for (std::size_t i = 1; i < arguments.size(); ++i) joined += arguments[i] + "\n";
    WriteStdout(joined);
    return 0;
  }
  if (mode == "exit") {
    // A thread that is still busy must not keep the process alive.
    std::thread([] {
      for (;;) Sleep(1000);
    }).detach();
    std::fputs("buffered text", stdout);  // left in the C buffer on purpose
    // Takes the code from the second argument, so the test must pass one. The detached thread is
    // still running and the text is still in the buffer at this point, which is what EndProcess is
    // tested against.
    EndProcess(static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10)));
  }
  if (mode == "write") {
    WriteStdout("Sarvo Start\r\n");
    WriteStdout("-");
    WriteStdout("\n\rExit Code: 0");
    WriteStdout("\n\rGrüße ディスク 🎬\r\n");
    WriteStdout("");
    WriteStdout("no line end");
    return 0;
  }
  if (mode == "skipline") {
    // Returning at all is the result; the text after it shows that the child got this far.
    SkipStdinLine();
    WriteStdout("skipped");
    return 0;
  }
  if (mode == "noconsole") {
    ConsoleEvent event;
    const std::uint32_t pending = PendingConsoleEvents();
    // Asked after the count and without a console, so it has to return at once instead of waiting
    // for a key.
    const bool read = ReadConsoleEvent(event);
    WriteStdout("pending=" + std::to_string(pending) + " read=" + std::to_string(read));
    return 0;
  }
  // An unknown mode. The value differs from the 0 of the modes above, so a misspelt name does not
  // look like success.
  return 2;
}

}  // namespace
}  // namespace sv

int main(int argc, char** argv) {
  // Decided before GoogleTest starts, as a child must run no tests and print nothing of its own.
  // rfind with position 0 matches only at the beginning, and "--child=" is 8 characters long, so
  // substr(8) leaves the mode.
  if (argc > 1 && std::string(argv[1]).rfind("--child=", 0) == 0) {
    return sv::ChildMain(std::string(argv[1]).substr(8), argc, argv);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
