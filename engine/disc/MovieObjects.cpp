// The movie object reader. Field names in the comments are the format's own.
#include "disc/MovieObjects.h"

#include <algorithm>
#include <set>

namespace sv {

namespace {

constexpr unsigned BranchGroup = 0;
constexpr unsigned JumpSubGroup = 1;
constexpr unsigned PlaySubGroup = 2;
// Branch options of the jump sub-group that go to another movie object.
constexpr unsigned JumpObject = 0;
constexpr unsigned CallObject = 2;
// Branch options of the play sub-group that start a playlist.
constexpr unsigned PlayPL = 0;
constexpr unsigned PlayPLatPI = 1;
constexpr unsigned PlayPLatMK = 2;

constexpr std::uint64_t CommandSize = 12;

void Follow(const std::vector<MovieObject>& objects, std::uint32_t object, std::set<std::uint32_t>& seen,
            std::size_t& commands, PlayedPlaylists& played) {
  if (object >= objects.size() || seen.count(object) || seen.size() >= MaxFollowedObjects) return;
  seen.insert(object);
  for (const NavigationCommand& command : objects[object].commands) {
    if (++commands > MaxFollowedCommands) return;
    if (command.Group() != BranchGroup) continue;
    const unsigned option = command.BranchOption();
    if (command.SubGroup() == PlaySubGroup && (option == PlayPL || option == PlayPLatPI || option == PlayPLatMK)) {
      if (!command.ImmediateDestination()) {
        played.fromRegister = true;
      } else if (std::find(played.playlists.begin(), played.playlists.end(), command.destination) ==
                 played.playlists.end()) {
        played.playlists.push_back(command.destination);
      }
    } else if (command.SubGroup() == JumpSubGroup && (option == JumpObject || option == CallObject)) {
      if (command.ImmediateDestination()) Follow(objects, command.destination, seen, commands, played);
    }
  }
}

}  // namespace

// Header: type_indicator "MOBJ" (4), version_number (4),
// ExtensionData_start_address (4), reserved (28), then MovieObjects() at 40:
// length (4), reserved (4), number_of_mobjs (2), and each object:
// resume_intention_flag, menu_call_mask, title_search_mask and reserved (2),
// number_of_navigation_commands (2), the commands of 12 bytes each.
std::vector<MovieObject> ReadMovieObjects(std::string_view data) {
  const ByteReader bytes(data);
  if (bytes.Slice(0, 4) != "MOBJ") throw ReadOverrun();
  const ByteReader section(bytes.Slice(40, std::uint64_t{4} + bytes.BigEndian(40, 4)));
  const std::uint32_t count = section.BigEndian(8, 2);
  // An object takes at least its four bytes before the commands.
  if (!section.Has(10, std::uint64_t{count} * 4)) throw ReadOverrun();
  std::vector<MovieObject> objects;
  objects.reserve(count);
  std::uint64_t at = 10;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t commands = section.BigEndian(at + 2, 2);
    at += 4;
    if (!section.Has(at, commands * CommandSize)) throw ReadOverrun();
    MovieObject object;
    object.commands.reserve(commands);
    for (std::uint32_t c = 0; c < commands; ++c, at += CommandSize)
      object.commands.push_back(
          {section.BigEndian(at, 4), section.BigEndian(at + 4, 4), section.BigEndian(at + 8, 4)});
    objects.push_back(std::move(object));
  }
  return objects;
}

PlayedPlaylists PlaylistsPlayedBy(const std::vector<MovieObject>& objects, std::uint32_t start) {
  PlayedPlaylists played;
  std::set<std::uint32_t> seen;
  std::size_t commands = 0;
  Follow(objects, start, seen, commands, played);
  return played;
}

}  // namespace sv
