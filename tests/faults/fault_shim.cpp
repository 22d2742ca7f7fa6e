// A library preloaded into the engine by the fault tests. It sits in front of
// the file reads and writes of the C library and, as its environment asks,
// stops the process at an exact byte or at a chosen call so that the test can
// act on the files (or kill it there), or makes the reads or the flushes of
// one file or folder fail.
//
// SARVO_FAULT holds one instruction:
//   pause-written:<n>            stop (SIGSTOP) once <n> bytes have been written
//                                to regular files, counted over the whole run
//   pause-write:<n>:<suffix>     stop when a write to a file whose path ends with
//                                <suffix> reaches offset <n>
//   pause-read:<n>:<suffix>      the same for a read
//   eio:<n>:<suffix>             reads of that file from offset <n> on fail with EIO
//   fail-flush:<suffix>          fsync and fdatasync of a file or folder whose path ends
//                                with <suffix> fail with EIO, and so does every syncfs: a
//                                file system that lost a file's bytes cannot be flushed
//                                as a whole either
//   pause-before:<call>:<part>   stop right before the first call <call> (write, fsync,
//   pause-after:<call>:<part>    fdatasync, syncfs or rename) on a path that holds <part>
//                                (for rename: either name; for syncfs: the descriptor's),
//                                or right after it returned; <call>@<n> stops at the
//                                <n>th such call instead
// Each stop happens once. The test continues the process with SIGCONT or ends
// it with SIGKILL. While an instruction is set, extent sharing (FICLONE,
// FICLONERANGE) is refused, so that every byte goes through a call seen here.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

enum class Kind { None, PauseWritten, PauseWrite, PauseRead, Eio, FailFlush, PauseBefore, PauseAfter };

// Plain data, read once before main: the engine's threads only ever read it,
// and nothing in here allocates.
struct Instruction {
  Kind kind = Kind::None;
  std::uint64_t at = 0;
  char suffix[1024] = {};
  std::size_t suffixLength = 0;
  char call[32] = {};  // for PauseBefore and PauseAfter
  std::uint64_t nth = 1;  // the matching call that stops
};
Instruction wanted;

bool Named(const char* text, const char* name, const char*& rest) {
  const std::size_t length = strlen(name);
  if (strncmp(text, name, length) != 0 || text[length] != ':') return false;
  rest = text + length + 1;
  return true;
}

void SetSuffix(const char* text) {
  wanted.suffixLength = strnlen(text, sizeof wanted.suffix - 1);
  memcpy(wanted.suffix, text, wanted.suffixLength);
}

__attribute__((constructor)) void ReadInstruction() {
  const char* text = getenv("SARVO_FAULT");
  if (!text) return;
  const char* rest = nullptr;
  if (Named(text, "fail-flush", rest)) {
    wanted.kind = Kind::FailFlush;
    SetSuffix(rest);
    return;
  }
  if (Named(text, "pause-before", rest) || Named(text, "pause-after", rest)) {
    const char* colon = strchr(rest, ':');
    if (!colon || static_cast<std::size_t>(colon - rest) >= sizeof wanted.call) return;
    wanted.kind = text[6] == 'b' ? Kind::PauseBefore : Kind::PauseAfter;
    memcpy(wanted.call, rest, static_cast<std::size_t>(colon - rest));
    if (char* at = strchr(wanted.call, '@')) {
      *at = '\0';
      wanted.nth = strtoull(at + 1, nullptr, 10);
    }
    SetSuffix(colon + 1);
    return;
  }
  if (Named(text, "pause-written", rest)) wanted.kind = Kind::PauseWritten;
  else if (Named(text, "pause-write", rest)) wanted.kind = Kind::PauseWrite;
  else if (Named(text, "pause-read", rest)) wanted.kind = Kind::PauseRead;
  else if (Named(text, "eio", rest)) wanted.kind = Kind::Eio;
  else return;
  char* end = nullptr;
  wanted.at = strtoull(rest, &end, 10);
  if (*end == ':') SetSuffix(end + 1);
}

const Instruction& Wanted() { return wanted; }

std::atomic<std::uint64_t> written{0};
std::atomic<bool> fired{false};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool IsRegular(int fd) {
  struct stat info {};
  return fd > 2 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Stops at a call match a part of the path anywhere, the other instructions its end.
bool TextMatches(const char* text, std::size_t length, const Instruction& instruction) {
  const std::size_t suffix = instruction.suffixLength;
  if (instruction.kind == Kind::PauseBefore || instruction.kind == Kind::PauseAfter)
    return memmem(text, length, instruction.suffix, suffix) != nullptr;
  return length >= suffix && memcmp(text + length - suffix, instruction.suffix, suffix) == 0;
}

bool PathEndsWith(int fd, const Instruction& instruction) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t read = readlink(link, path, sizeof path);
  if (read <= 0) return false;
  std::size_t length = static_cast<std::size_t>(read);
  constexpr char deleted[] = " (deleted)";
  constexpr std::size_t deletedLength = sizeof deleted - 1;
  if (length > deletedLength && memcmp(path + length - deletedLength, deleted, deletedLength) == 0)
    length -= deletedLength;
  return TextMatches(path, length, instruction);
}

// Sent to the calling thread itself, so it stops before its next instruction;
// a signal to the process could let it run on until another thread takes it.
void Stop() {
  if (fired.exchange(true)) return;
  raise(SIGSTOP);
}

// How many of `count` bytes at file offset `position` (or at the running total
// for PauseWritten) may go before the stop; `count` when no stop falls inside.
std::size_t BeforeStop(Kind kind, int fd, std::uint64_t position, std::size_t count) {
  const Instruction& wanted = Wanted();
  if (wanted.kind != kind || fired.load() || !IsRegular(fd)) return count;
  if (kind == Kind::PauseWritten) position = written.load();
  else if (!PathEndsWith(fd, wanted)) return count;
  if (position + count <= wanted.at) return count;
  if (position >= wanted.at) {
    Stop();
    return count;
  }
  return static_cast<std::size_t>(wanted.at - position);  // the rest goes after the stop
}

bool FailsRead(int fd, std::uint64_t position) {
  const Instruction& wanted = Wanted();
  return wanted.kind == Kind::Eio && position >= wanted.at && IsRegular(fd) && PathEndsWith(fd, wanted);
}

// A read that would reach past the failing offset delivers the bytes before it.
std::size_t BeforeFailure(int fd, std::uint64_t position, std::size_t count) {
  const Instruction& wanted = Wanted();
  if (wanted.kind != Kind::Eio || position >= wanted.at || position + count <= wanted.at) return count;
  if (!IsRegular(fd) || !PathEndsWith(fd, wanted)) return count;
  return static_cast<std::size_t>(wanted.at - position);
}

std::uint64_t Position(int fd) {
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

// After a short first part the stop comes at the next call.
void StopIfDue(Kind kind, int fd, std::uint64_t end) {
  const Instruction& wanted = Wanted();
  if (wanted.kind != kind || fired.load() || !IsRegular(fd)) return;
  if (kind == Kind::PauseWritten) end = written.load();
  else if (!PathEndsWith(fd, wanted)) return;
  if (end >= wanted.at) Stop();
}

std::size_t Written(ssize_t result) { return result > 0 ? static_cast<std::size_t>(result) : 0; }

// True when the instruction stops at the call `name` and `matches(instruction)`
// says that this call's file is the chosen one.
std::atomic<std::uint64_t> matched{0};

template <typename Matches>
bool StopsAt(const char* name, Matches matches) {
  const Instruction& wanted = Wanted();
  return (wanted.kind == Kind::PauseBefore || wanted.kind == Kind::PauseAfter) && !fired.load() &&
         strcmp(wanted.call, name) == 0 && matches(wanted) && matched.fetch_add(1) + 1 == wanted.nth;
}

// Makes the call, stopping right before or right after it when the
// instruction chose it; the call's errno survives the stop.
template <typename Call>
auto AroundCall(bool chosen, Call call) {
  if (chosen && Wanted().kind == Kind::PauseBefore) Stop();
  const auto result = call();
  if (chosen && Wanted().kind == Kind::PauseAfter) {
    const int saved = errno;
    Stop();
    errno = saved;
  }
  return result;
}

bool AtFd(const char* name, int fd) {
  return StopsAt(name, [&](const Instruction& wanted) { return PathEndsWith(fd, wanted); });
}

bool AtEitherName(const char* name, const char* from, const char* to) {
  return StopsAt(name, [&](const Instruction& wanted) {
    return TextMatches(from, strlen(from), wanted) || TextMatches(to, strlen(to), wanted);
  });
}

// A flush of the chosen file or folder fails as a disk that lost the bytes would.
template <typename Flush>
int FlushCall(const char* name, int fd, Flush flush) {
  if (Wanted().kind == Kind::FailFlush && PathEndsWith(fd, Wanted())) {
    errno = EIO;
    return -1;
  }
  return AroundCall(AtFd(name, fd), flush);
}

// A copy between two files inside the kernel, from `from` in `in` to `to` in
// `out`: it fails, stops or is cut as a read of the one and a write of the
// other would be. `copy(now)` makes the real call for `now` bytes.
template <typename Copy>
ssize_t KernelCopy(int in, std::uint64_t from, int out, std::uint64_t to, std::size_t count, Copy copy) {
  if (FailsRead(in, from)) {
    errno = EIO;
    return -1;
  }
  std::size_t now = BeforeStop(Kind::PauseRead, in, from, BeforeFailure(in, from, count));
  now = BeforeStop(Kind::PauseWritten, out, 0, now);
  now = BeforeStop(Kind::PauseWrite, out, to, now);
  const ssize_t result = copy(now);
  if (IsRegular(out)) written += Written(result);
  if (result > 0) {
    StopIfDue(Kind::PauseRead, in, from + Written(result));
    StopIfDue(Kind::PauseWritten, out, 0);
    StopIfDue(Kind::PauseWrite, out, to + Written(result));
  }
  return result;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const bool counted = Wanted().kind != Kind::None && IsRegular(fd);
  const std::uint64_t position = counted ? Position(fd) : 0;
  std::size_t now = BeforeStop(Kind::PauseWritten, fd, 0, count);
  now = BeforeStop(Kind::PauseWrite, fd, position, now);
  const ssize_t result = AroundCall(AtFd("write", fd), [&] { return real(fd, buffer, now); });
  if (counted) written += Written(result);
  if (counted && result > 0) {
    StopIfDue(Kind::PauseWritten, fd, 0);
    StopIfDue(Kind::PauseWrite, fd, position + Written(result));
  }
  return result;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  const bool counted = Wanted().kind != Kind::None && IsRegular(fd);
  std::size_t now = BeforeStop(Kind::PauseWritten, fd, 0, count);
  now = BeforeStop(Kind::PauseWrite, fd, static_cast<std::uint64_t>(offset), now);
  const ssize_t result = real(fd, buffer, now, offset);
  if (counted) written += Written(result);
  if (counted && result > 0) {
    StopIfDue(Kind::PauseWritten, fd, 0);
    StopIfDue(Kind::PauseWrite, fd, static_cast<std::uint64_t>(offset) + Written(result));
  }
  return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (Wanted().kind == Kind::None || !IsRegular(fd)) return real(fd, buffer, count);
  const std::uint64_t position = Position(fd);
  if (FailsRead(fd, position)) {
    errno = EIO;
    return -1;
  }
  const std::size_t now = BeforeStop(Kind::PauseRead, fd, position, BeforeFailure(fd, position, count));
  const ssize_t result = real(fd, buffer, now);
  if (result > 0) StopIfDue(Kind::PauseRead, fd, position + Written(result));
  return result;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (Wanted().kind == Kind::None || !IsRegular(fd)) return real(fd, buffer, count, offset);
  if (FailsRead(fd, static_cast<std::uint64_t>(offset))) {
    errno = EIO;
    return -1;
  }
  const std::size_t now = BeforeStop(Kind::PauseRead, fd, static_cast<std::uint64_t>(offset),
                                     BeforeFailure(fd, static_cast<std::uint64_t>(offset), count));
  const ssize_t result = real(fd, buffer, now, offset);
  if (result > 0) StopIfDue(Kind::PauseRead, fd, static_cast<std::uint64_t>(offset) + Written(result));
  return result;
}

// Copies inside the kernel count as a read of one file and a write of the other.
ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count, unsigned flags) {
  static const auto real = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
  if (Wanted().kind == Kind::None) return real(in, inOffset, out, outOffset, count, flags);
  const std::uint64_t from = inOffset ? static_cast<std::uint64_t>(*inOffset) : Position(in);
  const std::uint64_t to = outOffset ? static_cast<std::uint64_t>(*outOffset) : Position(out);
  return KernelCopy(in, from, out, to, count,
                    [&](std::size_t now) { return real(in, inOffset, out, outOffset, now, flags); });
}

ssize_t sendfile(int out, int in, off_t* inOffset, size_t count) {
  static const auto real = Next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
  if (Wanted().kind == Kind::None) return real(out, in, inOffset, count);
  const std::uint64_t from = inOffset ? static_cast<std::uint64_t>(*inOffset) : Position(in);
  return KernelCopy(in, from, out, Position(out), count, [&](std::size_t now) { return real(out, in, inOffset, now); });
}

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  return FlushCall("fsync", fd, [&] { return real(fd); });
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  return FlushCall("fdatasync", fd, [&] { return real(fd); });
}

int syncfs(int fd) {
  static const auto real = Next<int (*)(int)>("syncfs");
  if (Wanted().kind == Kind::FailFlush) {
    errno = EIO;
    return -1;
  }
  return AroundCall(AtFd("syncfs", fd), [&] { return real(fd); });
}

int rename(const char* from, const char* to) {
  static const auto real = Next<int (*)(const char*, const char*)>("rename");
  return AroundCall(AtEitherName("rename", from, to), [&] { return real(from, to); });
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
  return AroundCall(AtEitherName("rename", from, to), [&] { return real(fromFolder, from, toFolder, to); });
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  return AroundCall(AtEitherName("rename", from, to), [&] { return real(fromFolder, from, toFolder, to, flags); });
}

int ioctl(int fd, unsigned long request, ...) {
  static const auto real = Next<int (*)(int, unsigned long, void*)>("ioctl");
  va_list list;
  va_start(list, request);
  void* argument = va_arg(list, void*);
  va_end(list);
  if (Wanted().kind != Kind::None && (request == FICLONE || request == FICLONERANGE)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, request, argument);
}

}  // extern "C"
