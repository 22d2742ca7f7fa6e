// The chunk copier: moves a range of one open stream file into another, piece
// by piece, by the fastest way the two files allow (CopyPaths.h), and counts
// what it moved for the run's progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "disc/DiscImage.h"
#include "copy/ReadAhead.h"
#include "copy/CopyPaths.h"
#include "platform/FileSystem.h"

namespace sv {

inline constexpr std::uint64_t BlockSize = 2'095'104;  // 341 x 6,144
// The copier moves a range in pieces of at most this, and notices a stop
// request between them.
inline constexpr std::uint64_t CopyPieceSize = 20'951'040;  // 10 x BlockSize
// The plain loop reads ahead of its writes: pieces of 10 MiB (a multiple of
// the request sizes that devices take, and whole blocks of a disc image), two
// of them at a time (one written while the next is read): 20 MiB per copier.
inline constexpr std::uint64_t ReadAheadPiece = 10 * 1024 * 1024;
inline constexpr std::size_t ReadAheadPieces = 2;

// Bytes of stream files to copy and copied: of the whole run, and of the file
// in hand. Written by the worker, read by the run loop.
struct CopyCounters {
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> totalDone{0};
  std::atomic<std::uint64_t> file{0};
  std::atomic<std::uint64_t> fileDone{0};
};

class ChunkCopier {
 public:
  // Copies by the ways `path` allows, stops between pieces once `stop` is
  // requested, and adds every byte it moves to `counters` (totalDone and
  // fileDone).
  ChunkCopier(CopyPath path, std::stop_token stop, CopyCounters& counters);

  // Copies `length` bytes of `source`, starting at `sourceOffset`, to
  // `target` at its position, `repeat` times over (the target growing by
  // `length` each time). Afterwards the target stands behind what was written,
  // the source behind the last copied range. False when a stop request ended
  // the copy early. Raises RunError with "Stream read error" when the
  // source ends early or cannot be positioned, "Stream write error" when a
  // write comes back short.
  bool Copy(File& source, std::uint64_t sourceOffset, File& target, std::uint64_t length, std::uint64_t repeat = 1);
  // The same from a file inside a disc image, once: read in blocks straight
  // into the buffer and written. Raises RunError with "Unable to read file
  // "<image>/<path>"" when the image cannot give the bytes (cut or damaged).
  bool Copy(ImageFile& source, std::uint64_t sourceOffset, File& target, std::uint64_t length);

  CopyPath Path() const { return path_; }

 private:
  // What one pair of files has shown about the faster ways: a way that fails
  // for a pair is not tried again for it.
  struct Pair {
    File& source;
    File& target;
    bool unitKnown = false;
    std::uint64_t shareUnit = 0;  // 0: these files cannot share extents
    bool shareFailed = false;
    bool kernelCopyFailed = false;
    bool once = true;        // each byte of the range is read once (not repeated)
    bool readsAhead = false;  // the rest goes by the plain loop's read-ahead
  };
  // Whether sharing or the in-kernel copy may still move the pair's bytes.
  bool FasterWayLeft(const Pair& pair) const;
  // The next piece of at most `left` (and CopyPieceSize) bytes; returns the bytes
  // moved, 0 when the faster ways have just failed for the pair.
  std::uint64_t CopyPiece(Pair& pair, std::uint64_t left);
  // The plain loop for the rest of a range: `length` bytes through `read`,
  // read ahead of their writes. False when stopped; raises RunError with
  // `readError` when the source ends early or fails.
  bool CopyAhead(ReadAhead::ReadFunction read, File& target, std::uint64_t length, const std::string& readError);
  ReadMemory& AheadMemory();
  std::uint64_t CopyBlock(Pair& pair, std::uint64_t left);
  std::uint64_t SharePiece(Pair& pair, std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece);
  std::uint64_t KernelCopyPiece(Pair& pair, std::uint64_t sourceAt, std::uint64_t targetAt, std::uint64_t piece);
  void Count(std::uint64_t bytes);

  CopyPath path_;
  std::stop_token stop_;
  CopyCounters& counters_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // BlockSize bytes, made on first use of a single block
  std::unique_ptr<ReadMemory> aheadMemory_;  // the read-ahead's pieces, made on its first use
};

// Opens a stream file for reading at position 0 and returns its size; raises
// "Unable to open file" when it cannot be opened.
std::uint64_t OpenSourceStream(File& stream, const std::string& path);

}  // namespace sv
