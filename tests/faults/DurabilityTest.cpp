// Exit code 0 means that everything the run wrote is on the disk:
// - a flush that fails (of a file or of a folder) ends the run with 99 and
//   names what could not be flushed;
// - a run killed at any step of writing restore.disc leaves either no
//   restore.disc or a whole one (the new one, or an earlier one as long as
//   no chunk was rewritten), and a later restore is then refused with 4 or
//   complete; a preparation again removes the earlier one, and flushes its
//   folder, before it writes any chunk;
// - a trace of the system calls shows every file written and every folder
//   changed flushed before the final report, and no file renamed into place
//   before it was flushed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "support/EngineRun.h"
#include "FaultFixture.h"
#include "FaultRun.h"

namespace sv::test {
namespace {

// Restored clips of Big bytes hold their clip's first two chunks (the head
// and the middle chunk) and its end.
testing::AssertionResult Restored(const fs::path& prepared, const std::vector<std::string>& clips) {
  for (const auto& clip : clips) {
    const fs::path file = Stream(prepared) / (clip + ".m2ts");
    std::error_code error;
    if (fs::file_size(file, error) != Big) return testing::AssertionFailure() << file << " is not " << Big << " bytes";
    for (const auto& [from, size] : {std::pair{std::uint64_t{0}, 2 * Chunk}, std::pair{EndOffset, Big - EndOffset}}) {
      if (const auto at = bdgen::FirstMismatch(file.string(), from, clip, from, size); at >= 0)
        return testing::AssertionFailure() << file << " differs from its clip at byte " << at;
    }
  }
  return testing::AssertionSuccess();
}

class DurabilityTest : public testing::Test {
 protected:
  TempFolder dir;
  fs::path source = dir.path() / "Disc";
  fs::path target = dir.path() / "Prepared";
};

// --- a flush that fails ------------------------------------------------------

enum class Run { Share, Prepare, Restore };

struct FlushCase {
  const char* name;
  Run run;
  std::string failing;  // the path below the test folder whose flush fails; empty: that folder
  const char* kind;     // "file" or "folder"
  // For a file flushed under its temporary name: its own name, which the
  // message gives and which must not exist afterwards.
  std::string named;
};

void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class FlushFailureTest : public DurabilityTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(FlushFailureTest, EndsWithCode99AndNamesWhatCouldNotBeFlushed) {
  const auto& c = GetParam();
  MakeDisc(source, TwoClipDisc(Big, 1'000'000));
  std::vector<std::string> args;
  switch (c.run) {
    case Run::Share:
      args = {"-p", "00000", "-t", (dir.path() / "New/Share").string(), source.string()};
      break;
    case Run::Prepare:
      args = {"-r", "-p", "00000", "-t", target.string(), source.string()};
      break;
    case Run::Restore:
      ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", target.string(), source.string()}).exitCode, 0);
      args = {"-R", target.string()};
      break;
  }
  // The library sees resolved paths, the engine names them as given: the
  // fault names the end of the path.
  const fs::path failing = c.failing.empty() ? dir.path() : dir.path() / c.failing;
  const std::string suffix = "/" + (c.failing.empty() ? dir.path().filename().string() : c.failing);
  const auto result = RunFaulted(args, {.fault = "fail-flush:" + suffix});
  const fs::path named = c.named.empty() ? failing : dir.path() / c.named;
  EXPECT_EQ(result.exitCode, 99) << result.output;
  EXPECT_TRUE(IsFailureReport(result.output, std::string("Unable to flush ") + c.kind + " \"" + named.string() + "\""));
  if (!c.named.empty()) {
    EXPECT_FALSE(fs::exists(named)) << "the file took its name unflushed";
  }
  std::cout << "[flush] " << c.name << ": exit " << result.exitCode << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Places, FlushFailureTest,
    testing::Values(
        // Files, flushed at the run's end.
        FlushCase{"PreparedHead", Run::Prepare, "Prepared/BDMV/STREAM/00001.m2ts", "file"},
        FlushCase{"MiddleChunk", Run::Prepare, "Prepared/BDMV/STREAM/00001/00001_2.m2ts", "file"},
        FlushCase{"SmallClip", Run::Prepare, "Prepared/BDMV/STREAM/00002.m2ts", "file"},
        FlushCase{"SharedHead", Run::Share, "New/Share/BDMV/STREAM/00001.m2ts", "file"},
        FlushCase{"RestoredClip", Run::Restore, "Prepared/BDMV/STREAM/00001.m2ts", "file"},
        // Files flushed under their temporary name, before they take their own.
        FlushCase{"RestoreDisc", Run::Prepare, "Prepared/BDMV/STREAM/restore.disc.sarvo-partial", "file",
                  "Prepared/BDMV/STREAM/restore.disc"},
        FlushCase{"IndexFile", Run::Share, "New/Share/BDMV/index.bdmv.sarvo-partial", "file",
                  "New/Share/BDMV/index.bdmv"},
        FlushCase{"PlaylistFile", Run::Prepare, "Prepared/BDMV/PLAYLIST/00000.mpls.sarvo-partial", "file",
                  "Prepared/BDMV/PLAYLIST/00000.mpls"},
        // Folders whose entries changed.
        FlushCase{"StreamFolder", Run::Prepare, "Prepared/BDMV/STREAM", "folder"},
        FlushCase{"ChunkFolder", Run::Prepare, "Prepared/BDMV/STREAM/00001", "folder"},
        FlushCase{"ClipInfoFolder", Run::Prepare, "Prepared/BDMV/CLIPINF", "folder"},
        FlushCase{"FolderAboveANewTarget", Run::Share, "New", "folder"},
        FlushCase{"FolderHoldingTheNewTarget", Run::Share, "", "folder"},
        FlushCase{"StreamFolderOfARestore", Run::Restore, "Prepared/BDMV/STREAM", "folder"},
        FlushCase{"ChunkFolderTakingTheHead", Run::Restore, "Prepared/BDMV/STREAM/00001", "folder"}),
    [](const testing::TestParamInfo<FlushCase>& param) { return param.param.name; });

// --- a run killed while it writes restore.disc ----------------------------------

struct CrashCase {
  const char* name;
  std::string fault;       // where the engine stops and is killed
  bool earlierPreparation;  // the target already holds a preparation of both clips
  const char* left;         // what restore.disc is then: "absent", "new" or "earlier"
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class RestoreDiscCrashTest : public DurabilityTest, public testing::WithParamInterface<CrashCase> {};

TEST_P(RestoreDiscCrashTest, LeavesNoRestoreDiscOrAWholeOne) {
  const auto& c = GetParam();
  MakeDisc(source, TwoClipDisc(Big, Big));
  const fs::path description = Stream(target) / "restore.disc";
  // What an undisturbed run writes, and what an earlier one left.
  const fs::path reference = dir.path() / "Reference";
  ASSERT_EQ(RunEngine({"-r", "-m", "00001", "-t", reference.string(), source.string()}).exitCode, 0);
  const std::string complete = ReadFile(Stream(reference) / "restore.disc");
  std::string earlier;
  if (c.earlierPreparation) {
    ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", target.string(), source.string()}).exitCode, 0);
    earlier = ReadFile(description);
    ASSERT_NE(earlier, complete);
  }

  FaultOptions options;
  options.fault = c.fault;
  options.onPause = [] { return AtPause::Kill; };
  const auto killed = RunFaulted({"-r", "-m", "00001", "-t", target.string(), source.string()}, options);
  ASSERT_TRUE(killed.killed) << "the engine never reached " << c.fault << ":\n" << killed.output;

  const bool present = fs::exists(description);
  const std::string left = present ? ReadFile(description) : "";
  const char* kind = !present ? "absent" : left == complete ? "new" : left == earlier ? "earlier" : "torn";
  // An earlier restore.disc goes before any chunk is rewritten: it is
  // never left beside chunks that it does not describe.
  EXPECT_STREQ(kind, c.left) << "left: " << left;

  const auto restore = RunEngine({"-R", target.string()});
  if (!present) {
    EXPECT_EQ(restore.exitCode, 4);
    EXPECT_TRUE(restore.output.ends_with(Report(4))) << restore.output;
  } else {
    EXPECT_EQ(restore.exitCode, 0) << restore.output;
    EXPECT_TRUE(Restored(target, left == complete ? std::vector<std::string>{"00001"}
                                                  : std::vector<std::string>{"00001", "00002"}));
  }
  std::cout << "[crash] " << c.name << ": restore.disc " << kind
            << ", restore exit " << restore.exitCode << "\n";
}

// The steps of writing restore.disc, in their order; "restore.disc" also
// names its temporary name. The file system is flushed as a whole twice: once
// for the navigation files, once at the end for the clips and restore.disc.
INSTANTIATE_TEST_SUITE_P(
    Steps, RestoreDiscCrashTest,
    testing::Values(CrashCase{"AfterTheNavigationFilesFlush", "pause-after:syncfs@1:/", true, "earlier"},
                    CrashCase{"BeforeItsBytes", "pause-before:write:/BDMV/STREAM/restore.disc", false, "absent"},
                    CrashCase{"AfterItsBytes", "pause-after:write:/BDMV/STREAM/restore.disc", false, "absent"},
                    CrashCase{"AfterItsFlush", "pause-after:syncfs@2:/", false, "absent"},
                    CrashCase{"BeforeItsRename", "pause-before:rename:/BDMV/STREAM/restore.disc", false, "absent"},
                    CrashCase{"AfterItsRename", "pause-after:rename:/BDMV/STREAM/restore.disc", false, "new"},
                    CrashCase{"AtTheFolderFlush", "pause-before:fsync:/BDMV/STREAM", false, "new"},
                    CrashCase{"AtTheFirstChunk", "pause-write:1:/BDMV/STREAM/00001.m2ts", true, "absent"},
                    CrashCase{"BeforeReplacingItsBytes", "pause-before:write:/BDMV/STREAM/restore.disc", true, "absent"},
                    CrashCase{"BeforeReplacingIt", "pause-before:rename:/BDMV/STREAM/restore.disc", true, "absent"},
                    CrashCase{"AfterReplacingIt", "pause-after:rename:/BDMV/STREAM/restore.disc", true, "new"}),
    [](const testing::TestParamInfo<CrashCase>& param) { return param.param.name; });

// --- a trace of the system calls ---------------------------------------------

// What a trace shows about the files and folders below one folder, up to the
// final report: every written file and every changed folder flushed after
// its last change, and no written file renamed before it was flushed.
struct TraceFindings {
  std::vector<std::string> problems;
  std::set<std::string> written;  // files written at some point
  std::set<std::string> changed;  // folders changed at some point
  int flushes = 0;            // of files and folders below the folder, or of its file system
  int fileSystemFlushes = 0;  // of its whole file system
  bool reported = false;  // the final report was seen
};

std::string Parent(const std::string& path) { return fs::path(path).parent_path().string(); }

// The two paths are on one file system, told by the device number of what is
// there now (a path that is gone is on none).
bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

// The calls of a trace of `strace -f -y`, one per entry, a call that another
// thread interrupted put together again.
std::vector<std::string> WholeCalls(const std::string& trace) {
  std::vector<std::string> calls;
  std::map<std::string, std::string> pending;  // by thread
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    std::string call = line.substr(space + 1);
    while (!call.empty() && call.front() == ' ') call.erase(0, 1);
    if (const auto cut = call.find(" <unfinished ...>"); cut != std::string::npos) {
      pending[thread] = call.substr(0, cut);
      continue;
    }
    if (call.starts_with("<... ")) {
      const auto resumed = call.find(" resumed>");
      if (resumed == std::string::npos) continue;
      call = pending[thread] + call.substr(resumed + 9);
      pending.erase(thread);
    }
    calls.push_back(call);
  }
  return calls;
}

TraceFindings ReadTrace(const std::string& trace, const std::string& below) {
  TraceFindings found;
  std::set<std::string> dirtyFiles, dirtyFolders;
  const std::regex annotated(R"((\d+)<([^>]*)>)");
  const std::regex quoted(R"re("((?:[^"\\]|\\.)*)")re");
  const auto inside = [&](const std::string& path) { return path.starts_with(below + "/"); };
  const auto changeFolder = [&](const std::string& path) {
    if (!inside(path) && path != below) return;
    dirtyFolders.insert(path);
    found.changed.insert(path);
  };
  const auto writeFile = [&](const std::string& path) {
    if (!inside(path)) return;
    dirtyFiles.insert(path);
    found.written.insert(path);
  };

  // name(arguments) = result, the result maybe set apart by more spaces.
  const std::regex form(R"re(^(\w+)\((.*)\)\s+= (.*)$)re");
  for (const std::string& call : WholeCalls(trace)) {
    std::smatch parts;
    if (!std::regex_match(call, parts, form)) continue;
    const std::string name = parts[1], args = parts[2], result = parts[3];
    if (result.starts_with("-1") || result.starts_with("?")) continue;  // failed or never returned
    std::vector<std::string> fds, paths;
    for (std::sregex_iterator i(args.begin(), args.end(), annotated), end; i != end; ++i) fds.push_back((*i)[2]);
    for (std::sregex_iterator i(args.begin(), args.end(), quoted), end; i != end; ++i) paths.push_back((*i)[1]);

    if (name == "write" && !fds.empty() && !inside(fds[0]) && args.find("Exit Code: ") != std::string::npos) {
      found.reported = true;
      for (const auto& file : dirtyFiles) found.problems.push_back("file not flushed: " + file);
      for (const auto& folder : dirtyFolders) found.problems.push_back("folder not flushed: " + folder);
      break;
    }
    if ((name == "openat" || name == "open" || name == "creat") && (args.find("O_CREAT") != std::string::npos || name == "creat")) {
      std::smatch opened;
      const std::string path = std::regex_search(result, opened, annotated) ? opened[2].str() : paths.at(0);
      writeFile(path);
      changeFolder(Parent(path));
    } else if ((name == "write" || name == "pwrite64" || name == "ftruncate" || name == "fallocate" ||
                (name == "ioctl" && args.find("FICLONE") != std::string::npos)) && !fds.empty()) {
      writeFile(fds[0]);
    } else if (name == "copy_file_range" && fds.size() >= 2) {
      writeFile(fds[1]);
    } else if ((name == "mkdir" || name == "mkdirat" || name == "unlink" || name == "unlinkat" || name == "rmdir") &&
               !paths.empty()) {
      changeFolder(Parent(paths[0]));
      dirtyFiles.erase(paths[0]);
      dirtyFolders.erase(paths[0]);  // a removed folder has nothing left to flush
    } else if (name.starts_with("rename") && paths.size() >= 2) {
      if (dirtyFiles.erase(paths[0])) {
        found.problems.push_back("renamed before it was flushed: " + paths[0] + " -> " + paths[1]);
        dirtyFiles.insert(paths[1]);
      }
      changeFolder(Parent(paths[0]));
      changeFolder(Parent(paths[1]));
    } else if ((name == "fsync" || name == "fdatasync") && !fds.empty()) {
      if (inside(fds[0]) || fds[0] == below) ++found.flushes;
      dirtyFiles.erase(fds[0]);
      dirtyFolders.erase(fds[0]);
    } else if (name == "syncfs" && !fds.empty() && SameFileSystem(fds[0], below)) {
      // Everything on the descriptor's file system, which holds all of the
      // test folder: what was written and changed below it so far is flushed.
      ++found.flushes;
      ++found.fileSystemFlushes;
      dirtyFiles.clear();
      dirtyFolders.clear();
    }
  }
  return found;
}

std::string Strace() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

// Why a traced run cannot be made here; empty when it can.
std::string WhyNoTrace(const std::string& strace) {
  if (strace.empty()) return "strace is not installed (Debian package strace)";
  if (const char* launcher = std::getenv("SARVO_ENGINE_LAUNCHER"); launcher && *launcher)
    return "the engine runs through a launcher";
  if (const auto probe = RunEngine({"-o", "/dev/null", "/bin/true"}, {.program = strace}); probe.exitCode != 0)
    return "strace cannot trace here: " + probe.errors;
  return {};
}

// Runs the engine with `args` under strace, which writes the calls that
// change files and folders to `trace`.
EngineResult RunTraced(const std::string& strace, const fs::path& trace, const std::vector<std::string>& args) {
  std::vector<std::string> traced = {"-f", "-qq", "-y", "-s", "64", "-e", "signal=none", "-o", trace.string(),
                                     "-e",
                                     "trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
                                     "rmdir,write,pwrite64,copy_file_range,ioctl,ftruncate,fallocate,fsync,fdatasync,syncfs",
                                     EnginePath()};
  traced.insert(traced.end(), args.begin(), args.end());
  // A sanitized engine's leak check cannot stop the threads of a traced
  // process; everything else it checks goes on.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = asan ? asan : "";
  setenv("ASAN_OPTIONS", (asanOptions + (asanOptions.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
  auto result = RunEngine(traced, {.program = strace});
  if (asan)
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  return result;
}

struct TraceCase {
  const char* name;
  Run run;
  std::vector<std::string> written;  // some files (below the test folder) that the run writes
  // The most flushes the run may make, all files and folders together: it
  // pays for its file system, not for each file.
  int mostFlushes;
};

// Linux flushes a whole file system with a report of what failed (syncfs)
// from 5.8 on; before, the engine flushes each file and folder.
bool FlushesWholeFileSystems() {
  struct utsname system {};
  unsigned major = 0, minor = 0;
  return ::uname(&system) == 0 && std::sscanf(system.release, "%u.%u", &major, &minor) == 2 &&
         (major > 5 || (major == 5 && minor >= 8));
}

void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

class TracedRunTest : public DurabilityTest, public testing::WithParamInterface<TraceCase> {};

TEST_P(TracedRunTest, FlushesEverythingItChangedBeforeTheReport) {
  const auto& c = GetParam();
  const std::string strace = Strace();
  if (const std::string why = WhyNoTrace(strace); !why.empty()) GTEST_SKIP() << why;

  // Resolved paths, as the trace shows them for open files.
  const fs::path root = fs::canonical(dir.path());
  const fs::path disc = root / "Disc", prepared = root / "Prepared";
  MakeDisc(disc, TwoClipDisc(Big, 1'000'000));
  std::vector<std::string> args;
  switch (c.run) {
    case Run::Share:
      args = {"-p", "00000", "-t", (root / "New/Share").string(), disc.string()};
      break;
    case Run::Prepare:
      args = {"-r", "-p", "00000", "-t", prepared.string(), disc.string()};
      break;
    case Run::Restore:
      ASSERT_EQ(RunEngine({"-r", "-p", "00000", "-t", prepared.string(), disc.string()}).exitCode, 0);
      args = {"-R", prepared.string()};
      break;
  }
  const fs::path trace = root / "trace";
  const auto result = RunTraced(strace, trace, args);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;

  const auto found = ReadTrace(ReadFile(trace), root.string());
  EXPECT_TRUE(found.reported) << "no final report in the trace";
  EXPECT_TRUE(found.problems.empty()) << testing::PrintToString(found.problems);
  for (const auto& file : c.written) EXPECT_TRUE(found.written.contains((root / file).string())) << file;
  EXPECT_FALSE(found.changed.empty());
  if (FlushesWholeFileSystems()) {
    EXPECT_LE(found.flushes, c.mostFlushes) << found.written.size() << " files written";
  }
  std::cout << "[trace] " << c.name << ": " << found.written.size() << " files written, " << found.changed.size()
            << " folders changed, " << found.flushes << " flushes (" << found.fileSystemFlushes
            << " of the file system)\n";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TracedRunTest,
    testing::Values(
        // The navigation files together, then the clips with the folders.
        TraceCase{"ShareCopy", Run::Share, {"New/Share/BDMV/STREAM/00001.m2ts", "New/Share/BDMV/index.bdmv.sarvo-partial"}, 2},
        // The same, then the folder that restore.disc is renamed in.
        TraceCase{"Preparation", Run::Prepare,
                  {"Prepared/BDMV/STREAM/00001/00001_3.m2ts", "Prepared/BDMV/STREAM/restore.disc.sarvo-partial",
                   "Prepared/BDMV/PLAYLIST/00000.mpls.sarvo-partial"},
                  3},
        TraceCase{"Restore", Run::Restore, {"Prepared/BDMV/STREAM/00001.m2ts"}, 1}),
    [](const testing::TestParamInfo<TraceCase>& param) { return param.param.name; });

// A preparation into a prepared folder: the earlier restore.disc is removed
// and its folder flushed before the first chunk file is opened for writing.
TEST_F(DurabilityTest, PreparationAgainRemovesTheEarlierRestoreDiscDurablyFirst) {
  const std::string strace = Strace();
  if (const std::string why = WhyNoTrace(strace); !why.empty()) GTEST_SKIP() << why;
  const fs::path root = fs::canonical(dir.path());
  const fs::path disc = root / "Disc", prepared = root / "Prepared";
  MakeDisc(disc, TwoClipDisc(Big, 1'000'000));
  const std::vector<std::string> args = {"-r", "-p", "00000", "-t", prepared.string(), disc.string()};
  ASSERT_EQ(RunEngine(args).exitCode, 0);
  const fs::path trace = root / "trace";
  const auto result = RunTraced(strace, trace, args);
  ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;

  const std::string stream = Stream(prepared).string();
  const std::regex removal("^unlink(at)?\\(.*\"" + stream + "/restore\\.disc\"");
  const std::regex folderFlush("^f(data)?sync\\(\\d+<" + stream + ">\\)");
  const std::regex chunkCreated("^open(at)?\\(.*\"" + stream + "/[^\"]*\\.m2ts\".*O_CREAT");
  enum { Removing, Flushing, Done } step = Removing;
  for (const std::string& call : WholeCalls(ReadFile(trace))) {
    if (call.find("= -1") != std::string::npos) continue;
    if (std::regex_search(call, chunkCreated)) {
      EXPECT_EQ(step, Done) << "a chunk is written before the earlier restore.disc is gone for good: " << call;
      break;
    }
    if (step == Removing && std::regex_search(call, removal)) step = Flushing;
    if (step == Flushing && std::regex_search(call, folderFlush)) step = Done;
  }
  EXPECT_EQ(step, Done) << "restore.disc was never removed and its folder flushed";
}

}  // namespace
}  // namespace sv::test
