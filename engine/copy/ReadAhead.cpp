/*
 * Buffer indices circulate between two threads under one mutex. The reader takes an index from
 * free_, fills that buffer and queues it in ready_; Next hands it out as held_ and frees it on the
 * following call. A single reader and first-in, first-out queues keep the pieces in range order.
 */
#include "copy/ReadAhead.h"

#include <algorithm>
#include <limits>

namespace sv {

namespace {
constexpr std::size_t None = std::numeric_limits<std::size_t>::max();
}  // namespace

ReadAhead::ReadAhead(ReadFunction read, std::uint64_t length, std::uint8_t* memory, std::uint64_t pieceSize,
                     std::size_t pieces)
    : read_(std::move(read)), length_(length), memory_(memory), pieceSize_(pieceSize), held_(None) {
  // Zero pieces still gives one buffer, without which the reader and Next would wait on each other
  // forever.
  for (std::size_t i = 0; i < std::max<std::size_t>(pieces, 1); ++i) free_.push_back(i);
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

ReadAhead::~ReadAhead() {
  thread_.request_stop();  // wakes a reader waiting for a buffer
  if (thread_.joinable()) thread_.join();
}

void ReadAhead::Run(std::stop_token stop) {
  std::uint64_t left = length_;
  while (left > 0) {
    std::size_t buffer;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [this] { return !free_.empty(); })) return;
      buffer = free_.front();
      free_.pop_front();
    }
    const std::uint64_t wanted = std::min(left, pieceSize_);
    // Reads without the lock, so Next can run meanwhile; the index is in neither queue, so this
    // memory is the reader's alone.
    const std::int64_t got = read_(memory_ + buffer * pieceSize_, static_cast<std::int64_t>(wanted));
    // Fewer bytes than asked before the range's end: the source ended early
    // or failed. What was read still goes out first, as from a plain loop.
    const bool cut = got < 0 || static_cast<std::uint64_t>(got) != wanted;
    {
      std::lock_guard lock(mutex_);
      if (got > 0) {
        ready_.push_back({buffer, static_cast<std::uint64_t>(got)});
      } else {
        free_.push_back(buffer);
      }
      if (cut) failed_ = ended_ = true;
    }
    changed_.notify_all();
    if (cut) return;
    left -= wanted;
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

ReadAhead::Piece ReadAhead::Next() {
  std::unique_lock lock(mutex_);
  // From here the reader may overwrite the bytes of the previous piece.
  if (held_ != None) {
    free_.push_back(held_);
    held_ = None;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
  // Queued pieces go out before the end shows: 25 MiB in 10 MiB pieces gives 10, 10, 5, then
  // empty.
  if (ready_.empty()) return {};
  const Filled piece = ready_.front();
  ready_.pop_front();
  held_ = piece.buffer;
  return {memory_ + piece.buffer * pieceSize_, piece.size};
}

bool ReadAhead::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace sv
