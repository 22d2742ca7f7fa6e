// The worker: one background thread that does all file work of a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "copy/ChunkCopy.h"
#include "rules/DiscRules.h"
#include "copy/DiskChanges.h"
#include "rules/EngineOutput.h"
#include "rules/RestoreList.h"
#include "rules/RunChoice.h"
#include "disc/SourceTree.h"
#include "copy/RunError.h"
#include "copy/CopyPaths.h"
#include "copy/StructureCopy.h"

namespace sv {

// The source's and the target's BDMV folders of a copy run, and their
// STREAM folders.
struct CopyFolders {
  std::string sourceBdmv, targetBdmv;
  std::string sourceStream, targetStream;
};

class Worker {
 public:
  // Runs `choice` as the run follows it (RunChoice::Followed).
  explicit Worker(RunChoice choice, CopyPath copyPath = CopyPathFromEnvironment());
  // Asks a running thread to stop and waits for it.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the thread, which runs Run once and then calls `changed`, as it
  // does whenever the run loop has something new to look at: the restore's
  // list read, a failure, the end.
  void Start(std::function<void()> changed = {});
  void RequestStop() { stop_.request_stop(); }
  bool StopRequested() const { return stop_.stop_requested(); }
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // The run's exit code so far: 0 while it goes well; 1 to 4 when the
  // source or the target cannot be used; 99 once it failed (its error text
  // is complete by then).
  std::int32_t Status() const { return status_.load(std::memory_order_acquire); }

  // A restore: restore.disc is read and its total known.
  bool RestoreListLoaded() const { return restoreListLoaded_.load(std::memory_order_acquire); }
  // The bytes counted reach a total that is known.
  bool IsComplete() const;
  float TotalPercent() const;
  float FilePercent() const;
  // Stream-file bytes copied and to copy in all, as the front-ends' progress
  // lines give them (a restore's total is restore.disc's).
  output::ByteProgress Progress() const;
  // The failure's text; complete once Status() is 99.
  const std::string& ErrorText() const { return errorText_; }
  // Facts for standard error, one line each, in the order they came: why a
  // target was refused, the kept files that differ from the source's, the
  // file and the system's reason behind a bare failure text.
  std::vector<std::string> Notes() const;
  CopyPath Path() const { return copier_.Path(); }

  // The thread body: structure check, then the restore or the copy run, and
  // after a run that went well, the flush of everything it changed. Tests
  // call it, and the steps below, without a thread.
  void Run();

  // Opens the source, a folder or a disc image. 0 when it holds a disc
  // structure (BDMV with CLIPINF, PLAYLIST and STREAM), else the exit code:
  // 1 no source folder (nor a file that is a disc image), 2 no structure,
  // 4 a restore of an image (an image holds no restore.disc).
  std::int32_t CheckStructure();
  // The target folder, made when missing (the default one emptied when it
  // exists), and locked for the run; nothing, with a note saying why, when
  // it cannot be made, is the source (or holds the source's folders), is a
  // link or holds a mount point (the default one), when its BDMV or a
  // folder in it is a link or a mount point, or another run holds it.
  std::optional<std::string> PrepareTarget();
  // The steps of a run; each raises RunError when it fails, which Run
  // turns into the status 99 and the error text.
  void CopyRun(const std::string& targetDir);
  void CopyClipHeads(const CopyFolders& folders, const std::vector<std::string>& clips);
  void PrepareRestore(const CopyFolders& folders, const std::vector<std::string>& clips);
  void RestoreDisc();

  // What the run changed on the disk so far.
  const DiskChanges& Changes() const { return changes_; }

 private:
  void CopyStructure(const CopyFolders& folders, const std::string& targetDir);
  // Copies a navigation tree; raises the failure of a file that cannot be
  // copied whole, and notes the kept files that differ from the source's.
  void CopyTree(const std::string& source, const std::string& target);
  static std::string FactOf(const FileCopy& copy);
  // A copier's failure with the fact behind a bare text: the file and the
  // system's reason.
  static RunError WithFacts(const RunError& failure, const SourceFile& source, const std::string& target,
                               const std::string& targetError);
  // Copies `length` bytes of the clip from `offset` into a new file at `target`.
  bool CopyToNewFile(SourceFile& clip, std::uint64_t offset, std::uint64_t length, const std::string& target);
  void WriteRestoreDisc(const std::string& path, const std::vector<std::string>& lines);
  // Removes an earlier restore.disc and flushes its folder; raises the
  // failure when it cannot.
  void RemoveRestoreDisc(const std::string& path);
  // Raises, naming the clip, when a restore would refuse to rebuild one of
  // `clips` that a preparation cuts, in a target on the file system of
  // `targetDir` (RestoredSizeRefusal).
  void CheckPreparable(const CopyFolders& folders, const std::vector<std::string>& clips,
                       const std::string& targetDir) const;
  // The clips of the job's choice (ChooseClips), with the error of a
  // chosen playlist that cannot be read.
  ClipSelection Selection() const;
  // Rebuilds one clip of the restore list; false when stopped.
  // `expected`: the size its chunks gave when they were checked, when known.
  bool RestoreClip(const std::string& streamDir, const std::string& description, const RestoreEntry& entry,
                   std::optional<std::uint64_t> expected);
  // Appends the chunk file at `path`, `count` times over, to `target` (at
  // `targetPath`); false when stopped.
  bool ReplayChunkFile(File& target, const std::string& targetPath, const std::string& path, std::uint64_t count);
  // Makes everything in changes_ durable, unless the run failed or was
  // stopped; raises the failure of a flush.
  void MakeDurable();
  void Fail(const std::string& message);  // stores the text, then the status 99
  void Fail(const RunError& failure);   // the same, with its fact as a note
  void Note(const std::string& line);
  // Locks `folder` for the run; false, with a note, when another run holds it.
  bool LockTarget(const std::string& folder);
  // True when none of the target's folders that the run writes into (BDMV
  // and the folders in it) is a link, a mount point or a file; false, with
  // a note naming it, when one is.
  bool TargetFoldersAreOwn(const std::string& target);
  // Raises the failure for a folder of `stream` (a chunk folder) that is a
  // link or a mount point, before anything is written.
  void RefuseLinkedFoldersIn(const std::string& stream);
  // Makes the folder at `path` (a chunk folder) or finds it, its last name
  // not followed; raises the failure when it cannot be made, or is a link
  // or a mount point.
  void MakeOwnFolder(const std::string& path);
  // Opens a clip of the source's stream folder; raises "Unable to open file"
  // for a name that is no plain file name, without opening anything.
  std::uint64_t OpenClip(const CopyFolders& folders, const std::string& clip, SourceFile& source) const;
  // Checks every line of the restore list before anything moves: raises the
  // failure for a chunk that is no plain file of its chunk folder, for a
  // clip it would rebuild larger than a disc or the file system holds, and
  // for one whose chunks do not give the size the line records. Returns the
  // size each line's chunks give; nothing for a line whose count is no
  // number or whose chunks are missing (the restore fails there).
  std::vector<std::optional<std::uint64_t>> CheckRestoreSizes(const std::string& streamDir,
                                                              const std::string& description,
                                                              const std::vector<RestoreEntry>& clips) const;
  void Changed() const;

  RunChoice choice_;  // as followed
  SourceTree source_;  // opened by CheckStructure
  std::stop_source stop_;
  CopyCounters counters_;
  ChunkCopier copier_;
  DiskChanges changes_;
  std::atomic<std::int32_t> status_{0};
  std::string errorText_;  // complete before status_ becomes 99
  FolderLock targetLock_;  // held for the whole run
  std::vector<std::string> keptDiffering_;
  mutable std::mutex notesMutex_;
  std::vector<std::string> notes_;
  std::atomic<bool> restoreListLoaded_{false};
  std::atomic<bool> finished_{false};
  std::function<void()> changed_;
  std::jthread thread_;  // last: joined before the rest goes
};

// Percentage of done over total as the run loop shows it: 0 when either is 0,
// exactly 100 when they are equal, else done / total x 100 (not capped).
float Percent(std::uint64_t done, std::uint64_t total);

// The base name of a clip file: its name up to the last ".", or all of it.
std::string BaseName(const std::string& fileName);

}  // namespace sv
