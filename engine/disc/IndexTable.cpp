// The index table reader. Field names in the comments are the format's own.
#include "disc/IndexTable.h"

namespace sv {

namespace {

// Header: type_indicator "INDX" (4), version_number (4), Indexes_start_address
// (4), ExtensionData_start_address (4), reserved (24), then AppInfoBDMV at 40:
// length (4), reserved (1 bit), initial_output_mode_preference (1 bit),
// SS_content_exist_flag (1 bit), reserved (5 bits), video_format (4 bits),
// frame_rate (4 bits), user data (32).
constexpr std::uint64_t IndexesStartField = 8;
constexpr std::uint64_t AppInfoAt = 40;

// An object reference of 12 bytes: object_type (2 bits, 1 HDMV, 2 BD-J),
// title_access_type (2 bits, titles only), reserved (28 bits), then for HDMV
// HDMV_Title_playback_type (2 bits), reserved (14 bits), mobj_id_ref (2),
// reserved (4); for BD-J playback type and reserved (2), bdjo_file_name (5),
// reserved (1).
TitleObject ReadObject(const ByteReader& bytes, std::uint64_t at) {
  const std::uint32_t head = bytes.BigEndian(at, 1);
  TitleObject object;
  object.accessType = static_cast<std::uint8_t>((head >> 4) & 0x03);
  switch (head >> 6) {
    case 1:
      object.kind = TitleObject::Kind::Hdmv;
      object.movieObject = static_cast<std::uint16_t>(bytes.BigEndian(at + 6, 2));
      break;
    case 2:
      object.kind = TitleObject::Kind::BdJ;
      object.bdjObject = std::string(bytes.Slice(at + 6, 5));
      break;
    default:
      break;
  }
  bytes.Slice(at, 12);  // the whole reference is there
  return object;
}

}  // namespace

IndexTable ReadIndexTable(std::string_view data) {
  const ByteReader bytes(data);
  if (bytes.Slice(0, 4) != "INDX") throw ReadOverrun();
  IndexTable index;
  index.version = std::string(bytes.Slice(4, 4));
  const std::uint32_t flags = bytes.BigEndian(AppInfoAt + 4, 1);
  index.stereoscopic = (flags & 0x20) != 0;
  const std::uint32_t format = bytes.BigEndian(AppInfoAt + 5, 1);
  index.videoFormat = static_cast<std::uint8_t>(format >> 4);
  index.frameRate = static_cast<std::uint8_t>(format & 0x0F);

  // Indexes(): length (4), FirstPlayback (12), TopMenu (12),
  // number_of_Titles (2), then a reference of 12 bytes for each title.
  const std::uint64_t start = bytes.BigEndian(IndexesStartField, 4);
  const ByteReader indexes(bytes.Slice(start, std::uint64_t{4} + bytes.BigEndian(start, 4)));
  index.firstPlay = ReadObject(indexes, 4);
  index.topMenu = ReadObject(indexes, 16);
  const std::uint32_t titles = indexes.BigEndian(28, 2);
  if (!indexes.Has(30, std::uint64_t{titles} * 12)) throw ReadOverrun();
  index.titles.reserve(titles);
  for (std::uint32_t i = 0; i < titles; ++i) index.titles.push_back(ReadObject(indexes, 30 + std::uint64_t{i} * 12));
  return index;
}

}  // namespace sv
