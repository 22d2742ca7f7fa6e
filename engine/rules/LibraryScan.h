// A library scan: the reports of many discs, read a few at a time and handed
// on in the order of their paths. What SarvoInfo --library prints and what
// the window's queue reads of a library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disc/DiscModel.h"

namespace sv {

// Discs read at once: enough to keep a share busy, few enough that a NAS
// with many clients is not flooded.
inline constexpr unsigned LibraryReaders = 4;

// One disc of a scan: its model, or why it cannot be read.
struct LibraryDisc {
  std::string source;
  std::optional<DiscModel> model;  // none when the disc cannot be read
  // For a disc that cannot be read: the exit code of a report of that disc
  // alone (1 no source or image, 2 no disc structure) and its reason.
  std::int32_t errorCode = 0;
  std::string errorText;
};

// Reads one disc as a report of it alone does: the structure check, then the model.
LibraryDisc ReadLibraryDisc(const std::string& source, std::string_view language,
                            const std::atomic<bool>* abandon = nullptr);

struct LibraryScanOptions {
  unsigned readers = LibraryReaders;  // threads that read discs; at least 1
  // Discs read ahead of the one handed on, besides those being read: what a
  // slow disc holds back. At most readers + ahead models are held at once.
  std::size_t ahead = LibraryReaders;
  // Set by another thread to end the scan: the discs being read stop after
  // the playlist they are at and are not handed on; no others are started.
  const std::atomic<bool>* abandon = nullptr;
};

// Hands each disc of `discs` with its index to `deliver` on the calling
// thread, in the order of `discs`, as soon as it and those before it have
// been read; `deliver` returns false to end the scan there. Returns the
// number of discs handed on. Waits for its threads before it returns.
using DeliverDisc = std::function<bool(std::size_t index, LibraryDisc&& disc)>;
std::size_t ScanLibrary(const std::vector<std::string>& discs, std::string_view language,
                        const LibraryScanOptions& options, const DeliverDisc& deliver);

// The same with `read` for ReadLibraryDisc: `count` discs, each read by
// `read(index)` on one of the reading threads.
using ReadDisc = std::function<LibraryDisc(std::size_t index)>;
std::size_t ScanLibrary(std::size_t count, const ReadDisc& read, const LibraryScanOptions& options,
                        const DeliverDisc& deliver);

}  // namespace sv
