// The front-ends' progress lines, as EngineOutput.h describes them.
#include <gtest/gtest.h>

#include <limits>

#include "EngineOutput.h"

namespace sv::output {
namespace {

// At 18446744073709551615 in both fields, a detour through a signed or floating-point type would
// change the digits.
constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();

TEST(MachineProgressTest, FormatsAndReadsBack) {
  const std::pair<ByteProgress, std::string> cases[] = {
      {{0, 0}, "#progress 0 0"},
      {{0, 84'048'960}, "#progress 0 84048960"},
      {{41'902'080, 84'048'960}, "#progress 41902080 84048960"},
      {{1'104'000'000, 1'104'000'000}, "#progress 1104000000 1104000000"},
      {{Max, Max}, "#progress 18446744073709551615 18446744073709551615"},
  };
  // The same row is used in both directions, so reading must return exactly the pair that
  // formatting started from, including 0 of 0.
  for (const auto& [progress, line] : cases) {
    EXPECT_EQ(FormatMachineProgress(progress), line);
    EXPECT_EQ(ParseMachineProgress(line), progress) << line;
  }
}

TEST(MachineProgressTest, RefusesEverythingElse) {
  // The row past 64 bits is one above the largest count. If it wrapped it would read as 0 of 0,
  // which is a valid pair, so the reader has to notice the overflow itself.
  for (const char* line : {
           "",
           "-",
           "Total-Progress: 42.0% <> File-Progress: 87.5%",
           "Exit Code: 0",
           "#progress",
           "#progress ",
           "#progress 1",
           "#progress 1 ",
           "#progress  1 2",
           "#progress 1  2",
           "#progress 1 2 3",
           "#progress 1 2\r\n",  // the line end is no part of the line
           "#progress 3 2",      // more done than in all
           "#progress -1 2",
           "#progress +1 2",
           "#progress 0x1 2",
           "#progress 1.5 2",
           "#progress 18446744073709551616 18446744073709551616",  // past 64 bits
           "#Progress 1 2",
           " #progress 1 2",
           "progress 1 2",
       }) {
    // Comparing with nullopt tells a refusal from a line that was read as zeros.
    EXPECT_EQ(ParseMachineProgress(line), std::nullopt) << '"' << line << '"';
  }
}

}  // namespace
}  // namespace sv::output
