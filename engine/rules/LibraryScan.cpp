#include "rules/LibraryScan.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "disc/SourceTree.h"
#include "rules/EngineOutput.h"
#include "rules/StructureCheck.h"

namespace sv {

namespace {

namespace exit_code = output::exit_code;

bool Abandoned(const std::atomic<bool>* abandon) { return abandon && abandon->load(std::memory_order_relaxed); }

// What the readers and the delivering thread share, under `lock`.
struct ScanState {
  std::mutex lock;
  std::condition_variable readable;  // a reader may take the next disc, or the scan ends
  std::condition_variable ready;     // a disc has been read
  std::size_t next = 0;              // the next disc to read
  std::size_t delivered = 0;         // discs handed on
  bool ending = false;
  std::map<std::size_t, LibraryDisc> done;  // read, not yet handed on
};

}  // namespace

LibraryDisc ReadLibraryDisc(const std::string& source, std::string_view language, const std::atomic<bool>* abandon) {
  LibraryDisc disc;
  disc.source = source;
  SourceTree tree;
  const StructureCheck check = CheckDiscStructure(tree, source, false);
  if (check.code != exit_code::Ok) {
    disc.errorCode = check.code == exit_code::NoSource ? exit_code::NoSource : exit_code::NoDiscStructure;
    disc.errorText = StructureFact(check, source);
    return disc;
  }
  disc.model = ReadDiscModel(tree, source, language, abandon);
  return disc;
}

std::size_t ScanLibrary(const std::vector<std::string>& discs, std::string_view language,
                        const LibraryScanOptions& options, const DeliverDisc& deliver) {
  const std::string userLanguage(language);
  return ScanLibrary(
      discs.size(), [&](std::size_t index) { return ReadLibraryDisc(discs[index], userLanguage, options.abandon); },
      options, deliver);
}

std::size_t ScanLibrary(std::size_t count, const ReadDisc& readDisc, const LibraryScanOptions& options,
                        const DeliverDisc& deliver) {
  ScanState state;
  const std::size_t readers = std::min<std::size_t>(std::max(options.readers, 1u), count);
  const std::size_t held = readers + options.ahead;  // discs taken but not handed on, at most

  const auto read = [&] {
    std::unique_lock<std::mutex> hold(state.lock);
    for (;;) {
      state.readable.wait(hold, [&] {
        return state.ending || state.next >= count || state.next < state.delivered + held;
      });
      if (state.ending || state.next >= count) return;
      const std::size_t index = state.next++;
      hold.unlock();
      LibraryDisc disc = readDisc(index);
      hold.lock();
      state.done.emplace(index, std::move(disc));
      state.ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(readers);
  for (std::size_t i = 0; i < readers; ++i) threads.emplace_back(read);

  // Woken by the reader of each disc it waits for. An abandoned scan still
  // waits for the disc due next, which its reader then ends early.
  std::size_t handedOn = 0;
  for (std::size_t index = 0; index < count; ++index) {
    std::unique_lock<std::mutex> hold(state.lock);
    state.ready.wait(hold, [&] { return state.done.count(index) != 0; });
    LibraryDisc disc = std::move(state.done.at(index));
    state.done.erase(index);
    hold.unlock();
    if (Abandoned(options.abandon)) break;
    const bool more = deliver(index, std::move(disc));
    ++handedOn;
    hold.lock();
    state.delivered = index + 1;
    hold.unlock();
    state.readable.notify_all();
    if (!more) break;
  }
  {
    std::lock_guard<std::mutex> hold(state.lock);
    state.ending = true;
  }
  state.readable.notify_all();
  for (std::thread& thread : threads) thread.join();
  return handedOn;
}

}  // namespace sv
