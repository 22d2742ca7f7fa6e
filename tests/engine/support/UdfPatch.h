// Damaged copies of a UDF image for tests: the image is read whole into
// memory, its descriptors are found by walking the file system (anchor,
// volume descriptors, file set, folders), one field is changed, and the
// descriptor's tag checksum and CRC are set again so that a reader takes it.
// Only what mkudffs and udfclient write is understood: one partition of the
// plain kind, 2,048-byte blocks, File Entries and Extended File Entries with
// short or long allocation descriptors or data inside the entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sv::test {

class UdfImage {
 public:
  static constexpr std::uint32_t Block = 2048;
  static constexpr std::uint16_t TagFileSet = 256, TagFid = 257, TagFileEntry = 261, TagExtendedFileEntry = 266;

  // One allocation descriptor of an entry: where it lies in the image.
  struct Extent {
    std::size_t at;         // byte offset of the descriptor in the image
    std::uint32_t length;   // bytes, without the two type bits
    std::uint32_t type;     // the two top bits of the length field
    std::uint32_t block;    // logical block in the partition
  };
  // A File Entry or Extended File Entry.
  struct Entry {
    std::size_t at;  // byte offset in the image
    std::uint32_t block;
    std::uint16_t tag;
    std::uint64_t size;        // information length
    std::size_t dataAt;        // where its descriptors (or embedded data) start
    std::uint32_t dataLength;  // L_AD
    int adKind;                // 0 short, 1 long, 3 data inside the entry
  };
  // A File Identifier Descriptor of a folder.
  struct Fid {
    std::size_t at;  // byte offset in the image
    std::size_t length;
    std::string name;
    std::uint32_t icbBlock;
    bool isFolder;
  };

  explicit UdfImage(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Anchor at block 256, then the main volume descriptor sequence.
    const std::size_t anchor = 256 * Block;
    Expect(anchor, 2);
    const std::uint32_t vdsLength = U32(anchor + 16), vdsBlock = U32(anchor + 20);
    std::optional<std::uint32_t> fileSetBlock;
    for (std::uint32_t i = 0; i < vdsLength / Block; ++i) {
      const std::size_t at = static_cast<std::size_t>(vdsBlock + i) * Block;
      const std::uint16_t tag = U16(at);
      if (tag == 5) partitionStart_ = U32(at + 188);       // Partition Descriptor
      if (tag == 6) fileSetBlock = U32(at + 248 + 4);      // Logical Volume Descriptor: the file set's long_ad
      if (tag == 8) break;                                 // Terminating Descriptor
    }
    if (!partitionStart_ || !fileSetBlock) throw std::runtime_error("no partition or file set");
    const std::size_t fileSet = Offset(*fileSetBlock);
    Expect(fileSet, TagFileSet);
    root_ = U32(fileSet + 400 + 4);
  }

  const std::vector<char>& Bytes() const { return bytes_; }
  // Writes the image to `path`, leaving holes where it holds only zeros, as
  // the images that mkudffs makes do.
  void Write(const std::filesystem::path& path) const {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      constexpr std::size_t Piece = 64 * 1024;
      for (std::size_t at = 0; at < bytes_.size(); at += Piece) {
        const std::size_t length = std::min(Piece, bytes_.size() - at);
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::all_of(begin, begin + static_cast<std::ptrdiff_t>(length), [](char c) { return c == 0; })) continue;
        out.seekp(static_cast<std::streamoff>(at));
        out.write(bytes_.data() + at, static_cast<std::streamsize>(length));
      }
      if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    std::filesystem::resize_file(path, bytes_.size());
  }

  std::size_t Offset(std::uint32_t block) const { return static_cast<std::size_t>(*partitionStart_ + block) * Block; }
  std::uint32_t PartitionStart() const { return *partitionStart_; }
  // The image's whole blocks, counted in the partition: a block from there on lies past its end.
  std::uint32_t EndBlock() const { return static_cast<std::uint32_t>(bytes_.size() / Block) - *partitionStart_; }
  std::uint32_t RootBlock() const { return root_; }

  Entry EntryAt(std::uint32_t block) const {
    Entry entry{};
    entry.at = Offset(block);
    entry.block = block;
    entry.tag = U16(entry.at);
    if (entry.tag != TagFileEntry && entry.tag != TagExtendedFileEntry)
      throw std::runtime_error("no file entry at block " + std::to_string(block));
    const bool extended = entry.tag == TagExtendedFileEntry;
    entry.size = U64(entry.at + 56);
    const std::uint32_t eaLength = U32(entry.at + (extended ? 208 : 168));
    entry.dataLength = U32(entry.at + (extended ? 212 : 172));
    entry.dataAt = entry.at + (extended ? 216 : 176) + eaLength;
    entry.adKind = U16(entry.at + 16 + 18) & 7;
    return entry;
  }

  std::vector<Extent> Extents(const Entry& entry) const {
    std::vector<Extent> extents;
    if (entry.adKind != 0 && entry.adKind != 1) return extents;
    const std::size_t step = entry.adKind == 0 ? 8 : 16;
    for (std::size_t at = entry.dataAt; at + step <= entry.dataAt + entry.dataLength; at += step) {
      const std::uint32_t field = U32(at);
      if ((field & 0x3FFFFFFF) == 0) break;
      extents.push_back({at, field & 0x3FFFFFFF, field >> 30, U32(at + 4)});
    }
    return extents;
  }

  // The entries of the folder whose File Entry lies at `block`.
  std::vector<Fid> Folder(std::uint32_t block) const {
    const Entry entry = EntryAt(block);
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // where its data lie in the image
    if (entry.adKind == 3) {
      pieces.push_back({entry.dataAt, entry.dataLength});
    } else {
      for (const Extent& extent : Extents(entry)) pieces.push_back({Offset(extent.block), extent.length});
    }
    std::vector<Fid> fids;
    for (const auto& [start, length] : pieces) {
      // Folders made here are small: their descriptors lie in one piece each.
      for (std::size_t at = start; at + 38 <= start + length;) {
        if (U16(at) != TagFid) break;
        Fid fid{};
        fid.at = at;
        const std::uint8_t traits = Byte(at + 18), nameLength = Byte(at + 19);
        const std::uint16_t useLength = U16(at + 36);
        fid.icbBlock = U32(at + 20 + 4);
        fid.isFolder = (traits & 2) != 0;
        fid.length = (38 + useLength + nameLength + 3) / 4 * 4;
        const std::size_t nameAt = at + 38 + useLength;
        if (nameLength > 0 && (traits & 8) == 0) {
          const std::uint8_t compression = Byte(nameAt);
          for (std::size_t i = 1; i < nameLength; i += compression == 16 ? 2 : 1)
            fid.name += static_cast<char>(compression == 16 ? Byte(nameAt + i + 1) : Byte(nameAt + i));
        }
        fids.push_back(fid);
        at += fid.length;
      }
    }
    return fids;
  }

  // The File Identifier Descriptor of a path below the root ("BDMV/BACKUP").
  Fid Find(const std::string& path) const {
    std::uint32_t folder = root_;
    std::size_t from = 0;
    for (;;) {
      const std::size_t cut = path.find('/', from);
      const std::string name = path.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
      std::optional<Fid> found;
      for (const Fid& fid : Folder(folder))
        if (fid.name == name) found = fid;
      if (!found) throw std::runtime_error("no entry " + path);
      if (cut == std::string::npos) return *found;
      folder = found->icbBlock;
      from = cut + 1;
    }
  }
  Entry EntryOf(const std::string& path) const { return EntryAt(Find(path).icbBlock); }

  // Changes.
  void SetFidTarget(const Fid& fid, std::uint32_t block) {
    SetU32(fid.at + 20 + 4, block);
    SealFid(fid);
  }
  void SetExtent(const Entry& entry, const Extent& extent, std::uint32_t length, std::uint32_t block) {
    SetU32(extent.at, (extent.type << 30) | length);
    SetU32(extent.at + 4, block);
    Seal(entry.at, EntryLength(entry));
  }

  std::uint32_t U32(std::size_t at) const { return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16; }

 private:
  std::uint8_t Byte(std::size_t at) const {
    if (at >= bytes_.size()) throw std::runtime_error("read past the image");
    return static_cast<std::uint8_t>(bytes_[at]);
  }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8); }
  std::uint64_t U64(std::size_t at) const { return U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32; }
  void SetU32(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<char>(value >> (8 * i));
  }
  void Expect(std::size_t at, std::uint16_t tag) const {
    if (U16(at) != tag) throw std::runtime_error("tag " + std::to_string(tag) + " missing at " + std::to_string(at));
  }
  static std::size_t EntryLength(const Entry& entry) { return entry.dataAt - entry.at + entry.dataLength; }

  // A descriptor's tag: the CRC of what follows the tag, then the checksum
  // of the tag's own bytes.
  void Seal(std::size_t at, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = at + 16; i < at + length; ++i) {
      crc ^= static_cast<std::uint16_t>(Byte(i) << 8);
      for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    bytes_.at(at + 8) = static_cast<char>(crc & 0xFF);
    bytes_.at(at + 9) = static_cast<char>(crc >> 8);
    bytes_.at(at + 10) = static_cast<char>((length - 16) & 0xFF);
    bytes_.at(at + 11) = static_cast<char>((length - 16) >> 8);
    std::uint8_t sum = 0;
    for (std::size_t i = at; i < at + 16; ++i)
      if (i != at + 4) sum = static_cast<std::uint8_t>(sum + Byte(i));
    bytes_.at(at + 4) = static_cast<char>(sum);
  }
  // A changed descriptor of a folder whose data lie inside its entry changes
  // that entry too.
  void SealFid(const Fid& fid) {
    Seal(fid.at, fid.length);
    const std::size_t block = fid.at / Block * Block;
    const std::uint16_t tag = U16(block);
    if ((tag == TagFileEntry || tag == TagExtendedFileEntry) && block != fid.at) {
      const Entry entry = EntryAt(static_cast<std::uint32_t>(block / Block - *partitionStart_));
      if (entry.adKind == 3) Seal(entry.at, EntryLength(entry));
    }
  }

  std::vector<char> bytes_;
  std::optional<std::uint32_t> partitionStart_;
  std::uint32_t root_ = 0;
};

}  // namespace sv::test
