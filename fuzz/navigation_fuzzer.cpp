// The navigation readers (index.bdmv, MovieObject.bdmv) on arbitrary bytes.
// Each reads or raises ReadOverrun; anything else is a finding. What they
// read stays inside what the bytes can hold, and following the objects'
// jumps ends within its bounds from every start.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "disc/IndexTable.h"
#include "disc/MovieObjects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const sv::IndexTable index = sv::ReadIndexTable(bytes);
    // Each title takes 12 bytes of the file.
    if (index.titles.size() * 12 > bytes.size() || index.version.size() != 4) std::abort();
    for (const auto& title : index.titles)
      if (title.kind == sv::TitleObject::Kind::BdJ && title.bdjObject.size() != 5) std::abort();
  } catch (const sv::ReadOverrun&) {
  }
  try {
    const std::vector<sv::MovieObject> objects = sv::ReadMovieObjects(bytes);
    std::size_t commands = 0;
    for (const auto& object : objects) commands += object.commands.size();
    if (objects.size() * 4 + commands * 12 > bytes.size()) std::abort();
    for (std::uint32_t start = 0; start <= objects.size() && start < 300; ++start) {
      const sv::PlayedPlaylists played = sv::PlaylistsPlayedBy(objects, start);
      if (played.playlists.size() > commands || played.playlists.size() > sv::MaxFollowedCommands) std::abort();
    }
  } catch (const sv::ReadOverrun&) {
  }
  return 0;
}
