// Disc images for tests: a generated disc folder written into a UDF image by
// tools/make-udf-image.sh (mkudffs and udfclient), and 7z as an independent
// reader of such images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bdgen.h"

namespace sv::test {

// A path quoted for the shell: the tests' own temporary paths only.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline testing::AssertionResult RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  if (status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "failed (" << status << "): " << command;
}

// Writes the disc folder `disc` into the image file `image`.
inline testing::AssertionResult MakeImage(const std::filesystem::path& disc, const std::filesystem::path& image) {
  return RunShell("bash " + ShellQuoted(std::string(SARVO_TOOLS_DIR) + "/make-udf-image.sh") + " " +
                  ShellQuoted(disc.string()) + " " + ShellQuoted(image.string()));
}

// Where the first 2,048 bytes of a clip lie in an image (its data start on a
// block), or -1.
inline std::int64_t ClipOffsetInImage(const std::filesystem::path& image, const std::string& clip) {
  std::vector<std::uint8_t> head(2048);
  bdgen::FillClipBytes(clip, 0, head.data(), head.size());
  std::ifstream in(image, std::ios::binary);
  std::vector<std::uint8_t> block(2048);
  for (std::int64_t at = 0; in.read(reinterpret_cast<char*>(block.data()), 2048); at += 2048)
    if (block == head) return at;
  return -1;
}

// A copy of `image` cut short at `length` bytes.
inline void WriteCutImage(const std::filesystem::path& image, const std::filesystem::path& cut, std::uintmax_t length) {
  std::filesystem::copy_file(image, cut, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(cut, length);
}

// Extracts every file of `image` into `folder` with 7z.
inline testing::AssertionResult ExtractWith7z(const std::filesystem::path& image, const std::filesystem::path& folder) {
  return RunShell("7z x -y -bso0 -bsp0 -o" + ShellQuoted(folder.string()) + " " + ShellQuoted(image.string()));
}

}  // namespace sv::test
