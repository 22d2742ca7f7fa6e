// What the runs share: the choice they follow, the source they read, the
// copier and its counters, the record of what they change on the disk, the
// stop request and the notes for standard error, with the steps that more
// than one run takes. The worker owns one for its run; the copy run, the
// restore preparation and the restore work on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "copy/ChunkCopy.h"
#include "copy/CopyPaths.h"
#include "copy/DiskChanges.h"
#include "copy/RunError.h"
#include "disc/SourceTree.h"
#include "rules/RunChoice.h"

namespace sv {

// The source's and the target's BDMV folders of a copy run, and their
// STREAM folders.
struct CopyFolders {
  std::string sourceBdmv, targetBdmv;
  std::string sourceStream, targetStream;
  // The same folders for the STREAM/SSIF folders inside them.
  CopyFolders Ssif() const {
    return {sourceBdmv, targetBdmv, JoinPath(sourceStream, "SSIF"), JoinPath(targetStream, "SSIF")};
  }
};

class RunContext {
 public:
  // For `choice` as the run follows it (RunChoice::Followed), copying by
  // the ways `copyPath` allows.
  RunContext(RunChoice choice, CopyPath copyPath);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  const RunChoice& Choice() const { return choice_; }
  SourceTree& Source() { return source_; }
  const SourceTree& Source() const { return source_; }
  ChunkCopier& Copier() { return copier_; }
  CopyPath Path() const { return copier_.Path(); }
  CopyCounters& Counters() { return counters_; }
  const CopyCounters& Counters() const { return counters_; }
  DiskChanges& Changes() { return changes_; }

  void RequestStop() { stop_.request_stop(); }
  bool StopRequested() const { return stop_.stop_requested(); }
  std::stop_token StopToken() const { return stop_.get_token(); }

  // Tells the run loop that there is something new to look at.
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }
  void Changed() const;
  // A restore: restore.disc is read and its total known.
  void MarkRestoreListLoaded();
  bool RestoreListLoaded() const { return restoreListLoaded_.load(std::memory_order_acquire); }

  void Note(const std::string& line);
  std::vector<std::string> Notes() const;

  // Opens the source, a folder or a disc image. 0 when it holds a disc
  // structure (BDMV with CLIPINF, PLAYLIST and STREAM), else the exit code:
  // 1 no source folder (nor a file that is a disc image), 2 no structure,
  // 4 a restore of an image (an image holds no restore.disc).
  std::int32_t CheckStructure();
  // Locks `folder` for the run; false, with a note, when another run holds it.
  bool LockTarget(const std::string& folder);
  // True when none of the target's folders that the run writes into (BDMV
  // and the folders in it) is a link, a mount point or a file; false, with
  // a note naming it, when one is.
  bool TargetFoldersAreOwn(const std::string& target);
  // Raises the failure for a folder of `stream` (a chunk folder) that is a
  // link or a mount point, before anything is written.
  void RefuseLinkedFoldersIn(const std::string& stream);
  // Makes the folder at `path` or finds it, its last name not followed;
  // raises the failure when it cannot be made, or is a link or a mount point.
  void MakeOwnFolder(const std::string& path);
  // Opens a clip of the source's stream folder; raises "Unable to open file"
  // for a name that is no plain file name, without opening anything.
  std::uint64_t OpenClip(const CopyFolders& folders, const std::string& clip, SourceFile& source) const;
  // Copies `length` bytes of the clip from `offset` into a new file at
  // `target`; false when stopped.
  bool CopyToNewFile(SourceFile& clip, std::uint64_t offset, std::uint64_t length, const std::string& target);

 private:
  RunChoice choice_;  // as followed
  SourceTree source_;  // opened by CheckStructure
  std::stop_source stop_;
  CopyCounters counters_;
  ChunkCopier copier_;
  DiskChanges changes_;
  FolderLock targetLock_;  // held for the whole run
  mutable std::mutex notesMutex_;
  std::vector<std::string> notes_;
  std::atomic<bool> restoreListLoaded_{false};
  std::function<void()> changed_;
};

}  // namespace sv
