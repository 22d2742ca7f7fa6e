// The playlist reader on arbitrary bytes. It either lists one five-character
// name per PlayItem or raises "Stream read error"; anything else (another
// exception, a crash, a read past the buffer) is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Playlist.h"
#include "Worker.h"

namespace {

// The PlayItem count as the file gives it, when the header can be read at all.
bool DeclaredItemCount(std::string_view bytes, std::uint64_t& count) {
  const sv::ByteReader reader(bytes);
  if (!reader.Has(8, 4)) return false;
  const std::uint64_t start = reader.BigEndian(8, 4);
  if (!reader.Has(start + 6, 2)) return false;
  count = reader.BigEndian(start + 6, 2);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::uint64_t declared = 0;
  const bool hasHeader = DeclaredItemCount(bytes, declared);
  try {
    const auto names = sv::PlaylistClipNames(bytes);
    if (!hasHeader || names.size() != declared) std::abort();
    for (const auto& name : names) {
      if (name.size() != 5) std::abort();
      (void)sv::IsSafeClipName(name);
    }
  } catch (const sv::WorkerError& error) {
    if (std::string_view(error.what()) != sv::StreamReadError) std::abort();
  }
  return 0;
}
