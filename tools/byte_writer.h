// Big-endian byte building for the navigation files, with length fields that
// are filled in once the structure they measure is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bdgen {

class ByteWriter {
 public:
  void U8(std::uint32_t value) { bytes_.push_back(static_cast<char>(value & 0xFF)); }
  void U16(std::uint32_t value) {
    U8(value >> 8);
    U8(value);
  }
  void U32(std::uint32_t value) {
    U16(value >> 16);
    U16(value);
  }
  void Text(std::string_view text) { bytes_.append(text); }
  void Zeros(std::size_t count) { bytes_.append(count, '\0'); }

  std::size_t Size() const { return bytes_.size(); }
  std::uint32_t Position() const { return static_cast<std::uint32_t>(bytes_.size()); }

  // A 16- or 32-bit length that counts the bytes after itself up to the matching End call.
  std::size_t BeginLength16() {
    U16(0);
    return bytes_.size();
  }
  void EndLength16(std::size_t start) { Patch(start - 2, 2, bytes_.size() - start); }
  std::size_t BeginLength32() {
    U32(0);
    return bytes_.size();
  }
  void EndLength32(std::size_t start) { Patch(start - 4, 4, bytes_.size() - start); }

  // A 32-bit address field to be filled with a later position.
  std::size_t ReserveU32() {
    U32(0);
    return bytes_.size() - 4;
  }
  void PatchU32(std::size_t at, std::uint32_t value) { Patch(at, 4, value); }

  std::string Take() { return std::move(bytes_); }

 private:
  void Patch(std::size_t at, int width, std::uint64_t value) {
    for (int i = width - 1; i >= 0; --i) {
      bytes_[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
      value >>= 8;
    }
  }

  std::string bytes_;
};

}  // namespace bdgen
