// Turns a UDF image file into the image fuzzer's sparse input: its size in
// blocks, then each block that is not all zeros with its number.
//
// Usage: image_seed IMAGE OUTPUT
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: image_seed IMAGE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!in || !out) {
    std::cerr << "image_seed: cannot open " << (in ? argv[2] : argv[1]) << "\n";
    return 1;
  }
  auto put32 = [&out](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(value >> (8 * i)));
  };
  in.seekg(0, std::ios::end);
  put32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(in.tellg()) / 2048));
  in.seekg(0);
  std::vector<char> block(2048);
  for (std::uint32_t lba = 0; in.read(block.data(), 2048); ++lba) {
    bool zeros = true;
    for (char c : block) zeros = zeros && c == 0;
    if (zeros) continue;
    put32(lba);
    out.write(block.data(), 2048);
  }
  return out ? 0 : 1;
}
