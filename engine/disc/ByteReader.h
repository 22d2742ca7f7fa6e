// Bounds-checked big-endian reads over a byte buffer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace sv {

// Raised by ByteReader when a read would run past the end of its bytes.
class ReadOverrun : public std::runtime_error {
 public:
  ReadOverrun() : std::runtime_error("read past the end") {}
};

// Every read checks its own bounds and raises ReadOverrun instead of reading
// beyond the buffer, so a parser needs no checks of its own: a cut or hostile
// file ends in one clean failure at any byte.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::uint64_t offset, std::uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  // `count` (1 to 4) bytes at `offset`, most significant first.
  std::uint32_t BigEndian(std::uint64_t offset, unsigned count) const {
    Require(offset, count);
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i)
      value = (value << 8) | static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(offset) + i]);
    return value;
  }
  std::string_view Slice(std::uint64_t offset, std::uint64_t count) const {
    Require(offset, count);
    return bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }

 private:
  void Require(std::uint64_t offset, std::uint64_t count) const {
    if (!Has(offset, count)) throw ReadOverrun();
  }

  std::string_view bytes_;
};

}  // namespace sv
