// index.bdmv: what a player starts on the disc (First Play, Top Menu and the
// numbered titles, each an HDMV movie object or a BD-J object), and the
// disc-wide flags of its AppInfoBDMV (3D content, video format).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/ByteReader.h"

namespace sv {

struct TitleObject {
  enum class Kind { Hdmv, BdJ, Other };
  Kind kind = Kind::Other;
  std::uint16_t movieObject = 0;  // HDMV: id_ref of the movie object it runs
  std::string bdjObject;          // BD-J: the five-character name of its BDJO file
  std::uint8_t accessType = 0;    // titles only: title_access_type
};

struct IndexTable {
  std::string version;         // version_number: "0100", "0200", "0300" (UHD)
  bool stereoscopic = false;   // SS_content_exist_flag: the disc holds 3D content
  std::uint8_t videoFormat = 0;
  std::uint8_t frameRate = 0;
  TitleObject firstPlay;
  TitleObject topMenu;
  std::vector<TitleObject> titles;  // Title 1 first
};

// Reads index.bdmv from its bytes; raises ReadOverrun (ByteReader.h) when they
// end before a field it needs or hold another type than "INDX".
IndexTable ReadIndexTable(std::string_view bytes);

}  // namespace sv
