// Reading that stays ahead of writing: a thread of its own reads the next
// pieces of a range while the copier writes the last one, so that a slow
// source device always has a read to serve.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace sv {

class ReadAhead {
 public:
  // Reads up to `count` bytes in order into the buffer; returns the bytes
  // read (fewer only at the source's end or on a failure), 0 at the end, -1
  // on a failure.
  using ReadFunction = std::function<std::int64_t(std::uint8_t* buffer, std::int64_t count)>;

  // One piece for the consumer: `size` bytes at `data`; size 0 once the range
  // is complete or reading it failed.
  struct Piece {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
  };

  // Starts reading `length` bytes through `read`, in pieces of `pieceSize`
  // bytes, into `pieces` buffers of `memory` (pieces x pieceSize bytes, owned
  // by the caller and left alone once this object is gone). At most that
  // many pieces are held: read and not yet given back.
  ReadAhead(ReadFunction read, std::uint64_t length, std::uint8_t* memory, std::uint64_t pieceSize,
            std::size_t pieces);
  // Stops the reading thread (after the read it is in) and waits for it.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece in order, once it is read; the piece returned before is
  // given back for reading. Blocks until a piece is ready or the reading has
  // ended.
  Piece Next();
  // After Next gave an empty piece: true when the source ended early or a
  // read failed before `length` bytes were read.
  bool Failed() const;

 private:
  struct Filled {
    std::size_t buffer;
    std::uint64_t size;
  };
  void Run(std::stop_token stop);

  ReadFunction read_;
  std::uint64_t length_;
  std::uint8_t* memory_;
  std::uint64_t pieceSize_;

  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::size_t> free_;  // buffers the reader may fill
  std::deque<Filled> ready_;      // read, in order, not yet handed out
  std::size_t held_;              // the buffer the consumer holds, or none
  bool ended_ = false;            // the reader has read all it will
  bool failed_ = false;
  std::jthread thread_;  // last: started once the rest is ready, joined first
};

}  // namespace sv
