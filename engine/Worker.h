// The worker: one background thread that does all file work of a run.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DiskChanges.h"
#include "fastcopy.h"
#include "files.h"

namespace sv {

inline constexpr std::uint64_t BlockSize = 2'095'104;     // 341 x 6,144
inline constexpr std::uint64_t ChunkSize = 20'951'040;    // 10 x BlockSize
inline constexpr std::uint64_t CutThreshold = 83'804'160; // 4 x ChunkSize

// A failure raised inside a copy run or a restore; its message becomes the
// worker's error text.
class WorkerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string UnableToOpen(const std::string& path);    // "Unable to open file "<path>""
std::string UnableToCreate(const std::string& path);  // "Unable to create file "<path>""
std::string UnableToFlushFile(const std::string& path);    // "Unable to flush file "<path>""
std::string UnableToFlushFolder(const std::string& path);  // "Unable to flush folder "<path>""
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* StreamWriteError = "Stream write error";

class Worker {
 public:
  // Creates the worker with its thread not yet running.
  Worker();
  virtual ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts the thread, which runs Run once. The thread is never joined: the
  // process may end while it still runs.
  void Start();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }

  bool IsComplete() const;
  float GetTotalPercent();
  float GetFilePercent();

  void SetPlaylistNumbers(const std::string& text);
  void SetClipNumbers(const std::string& text);

  // The thread body: structure check, then the restore or the copy run, and
  // after a run that went well, the flush of everything it changed.
  virtual void Run();

  // Steps of a run.
  bool CheckStructure();
  bool PrepareTarget();
  void CopyStructure();
  void RestoreDisc();
  // Makes everything in Changes durable, unless the run failed or was
  // stopped; a flush that fails fails the run.
  void MakeDurable();

  // Clip selection (fills ClipList).
  void AddPlaylistClips();
  void ReadPlaylistClips(const std::string& path);
  void AddNumberedClips();
  void AddStreamClips(bool largestOnly);

  // Stream-file copy.
  void CopyBlock();
  // The next piece of the chunk, at most ChunkSize bytes, by the fastest path
  // that the two open files allow; the plain CopyBlock takes what none other can.
  void CopyPiece();
  // Forgets what the previous pair of files allowed; called when a pair starts.
  void StartCopyPair();
  void CopyChunk(const std::string& targetPath);
  void CopyClipHeads();
  void PrepareRestore();
  void WriteRestoreDisc(const std::string& path);
  void ReplayChunkFile(const std::string& path, std::int32_t count);

  // Shared with the application thread.
  std::atomic<bool> StopRequested{false};
  std::string ErrorText;  // complete before ExitStatus becomes 99

  // Job, set by the application before Start.
  std::string SourceDir;
  std::string TargetDir;
  bool RestoreMode = false;
  bool PrepareRestoreMode = false;
  bool FullStructure = false;
  bool FullStructureAllFiles = false;
  std::optional<std::vector<std::string>> PlaylistNumbers;
  std::optional<std::vector<std::string>> ClipNumbers;

  // The files and folders that the run changed.
  DiskChanges Changes;

  std::int32_t StructureOk = 0;
  std::optional<std::vector<std::string>> RestoreList;
  File SourceStream;
  File TargetStream;
  std::uint64_t ClipSize = 0;
  std::uint64_t ChunkLength = 0;
  std::uint64_t ChunkDone = 0;

  // Progress, written by the worker and read by the application.
  std::atomic<std::uint64_t> TotalBytes{0};
  std::atomic<std::uint64_t> TotalDone{0};
  std::atomic<std::uint64_t> FileBytes{0};
  std::atomic<std::uint64_t> FileDone{0};
  std::atomic<bool> RestoreListLoaded{false};

  // The copy paths this worker may use; SARVO_COPY_PATH can force one.
  CopyPath CopyPathChoice = CopyPathFromEnvironment();

  // Last values of the percentage operations (application thread only).
  float TotalPercent = 0;
  float FilePercent = 0;

  // Values of one copy run, made by CopyStructure.
  std::string SourceBdmv;
  std::string TargetBdmv;
  std::string SourceStreamDir;
  std::string TargetStreamDir;
  std::vector<std::string> ClipList;

 private:
  void Fail(const std::string& message);  // stores the text, then ExitStatus 99
  void CountCopied(std::uint64_t count);  // the chunk's count, and the progress in restore mode
  std::uint64_t SharePiece(std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece);
  std::uint64_t KernelCopyPiece(std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece);

  // What the current pair of files has shown about the faster paths.
  struct CopyPairState {
    bool unitKnown = false;
    std::uint64_t shareUnit = 0;  // 0: these files cannot share extents
    bool shareFailed = false;
    bool kernelCopyFailed = false;
  };
  CopyPairState copyPair_;

  void RunAndFinish();

  std::thread thread_;
  std::atomic<bool> finished_{false};

 public:
  // The one buffer of the block copy, part of the worker object itself, so a
  // worker lives on the heap.
  std::array<std::uint8_t, BlockSize> CopyBuffer;
};

// Percentage of done over total as the run loop shows it: 0 when either is 0,
// exactly 100 when they are equal, else done / total x 100 (not capped).
float Percent(std::uint64_t done, std::uint64_t total);

// Opens a stream file for reading at position 0 and returns its size; raises
// "Unable to open file" when it cannot be opened.
std::uint64_t OpenSourceStream(File& stream, const std::string& path);

// The base name of a clip file: its name up to the last ".", or all of it.
std::string BaseName(const std::string& fileName);

}  // namespace sv
