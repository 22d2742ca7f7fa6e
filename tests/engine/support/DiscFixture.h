// Helpers for end-to-end tests on generated discs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "bdgen.h"
#include "support/TempFolder.h"

namespace sv::test {

namespace fs = std::filesystem;

inline void MakeDisc(const fs::path& root, const bdgen::Disc& disc) {
  std::string error;
  ASSERT_TRUE(bdgen::Write(root.string(), disc, &error)) << error;
}

// Every file below `root`, by path relative to it, with its size.
inline std::map<std::string, std::uintmax_t> FilesBelow(const fs::path& root) {
  std::map<std::string, std::uintmax_t> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = entry.file_size();
  return files;
}

// True when `file` holds exactly `size` bytes of `clip` starting at `clipOffset`.
inline testing::AssertionResult HoldsClipBytes(const fs::path& file, const std::string& clip, std::uint64_t clipOffset,
                                               std::uint64_t size) {
  std::error_code error;
  const auto actual = fs::file_size(file, error);
  if (error) return testing::AssertionFailure() << file << " is missing";
  if (actual != size) return testing::AssertionFailure() << file << " has " << actual << " bytes, not " << size;
  const auto mismatch = bdgen::FirstMismatch(file.string(), 0, clip, clipOffset, size);
  if (mismatch >= 0) return testing::AssertionFailure() << file << " differs at byte " << mismatch;
  return testing::AssertionSuccess();
}

// The final report of a run that failed inside the worker: the message once.
inline testing::AssertionResult IsFailureReport(const std::string& output, const std::string& message) {
  const std::string once = "\n\rExit Code: 99\r\nError Text:\r\n" + message + "\n\rSarvo done!\r\n";
  if (output.ends_with(once)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "output ends otherwise: " << testing::PrintToString(output);
}

}  // namespace sv::test
