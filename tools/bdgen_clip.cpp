// Stream file contents: a per-clip sequence of mixed 64-bit words, cheap enough
// to write and to check gigabyte files at disk speed.
#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <memory>

#include "bdgen.h"

namespace bdgen {
namespace {

constexpr std::size_t kBufferSize = std::size_t{8} << 20;

// FNV-1a of the clip name: the seed of its word sequence.
std::uint64_t ClipSeed(std::string_view clip) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (char c : clip) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// The SplitMix64 finaliser over seed + index * golden ratio: every word differs
// from its neighbours and from the same word of other clips.
inline std::uint64_t PatternWord(std::uint64_t seed, std::uint64_t index) {
  std::uint64_t z = seed + index * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline void StoreLittleEndian(std::uint64_t word, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &word, 8);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::uint8_t ClipByte(std::string_view clip, std::uint64_t offset) {
  return static_cast<std::uint8_t>(PatternWord(ClipSeed(clip), offset / 8) >> (8 * (offset % 8)));
}

void FillClipBytes(std::string_view clip, std::uint64_t offset, std::uint8_t* out,
                   std::size_t count) {
  const std::uint64_t seed = ClipSeed(clip);
  std::uint64_t index = offset / 8;
  // A leading part word when offset is not a multiple of 8.
  if (std::size_t skip = offset % 8; skip != 0 && count > 0) {
    std::uint8_t word[8];
    StoreLittleEndian(PatternWord(seed, index++), word);
    const std::size_t take = std::min(count, 8 - skip);
    std::memcpy(out, word + skip, take);
    out += take;
    count -= take;
  }
  for (; count >= 8; count -= 8, out += 8) StoreLittleEndian(PatternWord(seed, index++), out);
  if (count > 0) {
    std::uint8_t word[8];
    StoreLittleEndian(PatternWord(seed, index), word);
    std::memcpy(out, word, count);
  }
}

bool WriteClipFile(const std::string& path, std::string_view clip, std::uint64_t size,
                   std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    SetError(error, "Unable to create file \"" + path + "\"");
    return false;
  }
  auto buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, size - done));
    FillClipBytes(clip, done, buffer.get(), count);
    out.write(reinterpret_cast<const char*>(buffer.get()), static_cast<std::streamsize>(count));
    if (!out) {
      SetError(error, "Write error in \"" + path + "\"");
      return false;
    }
    done += count;
  }
  out.close();
  if (!out) {
    SetError(error, "Write error in \"" + path + "\"");
    return false;
  }
  return true;
}

std::int64_t FirstMismatch(const std::string& path, std::uint64_t fileOffset, std::string_view clip,
                           std::uint64_t clipOffset, std::uint64_t count) {
  if (count == 0) return -1;
  const auto start = static_cast<std::int64_t>(fileOffset);
  std::ifstream in(path, std::ios::binary);
  if (!in) return start;
  in.seekg(static_cast<std::streamoff>(fileOffset));
  if (!in) return start;

  const std::size_t bufferSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, count));
  auto actual = std::make_unique<std::uint8_t[]>(bufferSize);
  auto expected = std::make_unique<std::uint8_t[]>(bufferSize);
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, count - done));
    in.read(reinterpret_cast<char*>(actual.get()), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    FillClipBytes(clip, clipOffset + done, expected.get(), got);
    if (std::memcmp(actual.get(), expected.get(), got) != 0) {
      const auto at = std::mismatch(actual.get(), actual.get() + got, expected.get()).first;
      return start +
             static_cast<std::int64_t>(done + static_cast<std::uint64_t>(at - actual.get()));
    }
    done += got;
    if (got < want) return start + static_cast<std::int64_t>(done);  // the file ends early
  }
  return -1;
}

}  // namespace bdgen
