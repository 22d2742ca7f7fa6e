// MovieObject.bdmv: the HDMV movie objects and their navigation commands,
// and which playlists an object plays: its PlayPL, PlayPLatPI and
// PlayPLatMK commands with an immediate playlist number, and those of the
// objects it jumps to or calls with an immediate object number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "disc/ByteReader.h"

namespace sv {

// One navigation command of 12 bytes: the operation code, then the
// destination and the source operand.
struct NavigationCommand {
  std::uint32_t operation = 0;
  std::uint32_t destination = 0;
  std::uint32_t source = 0;

  // Fields of the operation code: operand_count (3 bits), command_group (2
  // bits: 0 branch, 1 compare, 2 set), command_sub_group (3 bits: for branch
  // 0 goto, 1 jump, 2 play), I_flag for the destination (1 bit) and for the
  // source (1 bit), reserved (2 bits), branch_option (4 bits), ...
  unsigned Group() const { return (operation >> 27) & 0x03; }
  unsigned SubGroup() const { return (operation >> 24) & 0x07; }
  bool ImmediateDestination() const { return (operation & 0x00800000u) != 0; }
  unsigned BranchOption() const { return (operation >> 16) & 0x0F; }
};

struct MovieObject {
  std::vector<NavigationCommand> commands;
};

// Reads MovieObject.bdmv from its bytes; raises ReadOverrun when they end
// before a field it needs or hold another type than "MOBJ".
std::vector<MovieObject> ReadMovieObjects(std::string_view bytes);

struct PlayedPlaylists {
  std::vector<std::uint32_t> playlists;  // playlist numbers in order of the commands
  bool fromRegister = false;  // a play command takes its playlist from a register: not guessed
};

// At most this many objects are followed from one start, and this many
// commands looked at: loops between objects end there.
inline constexpr std::size_t MaxFollowedObjects = 64;
inline constexpr std::size_t MaxFollowedCommands = 10'000;

// The playlists that object `start` plays, directly or through the objects it
// jumps to or calls (JumpObject, CallObject with an immediate object number),
// each once. Jumps to titles are not followed: a title is looked at on its own.
PlayedPlaylists PlaylistsPlayedBy(const std::vector<MovieObject>& objects, std::uint32_t start);

}  // namespace sv
