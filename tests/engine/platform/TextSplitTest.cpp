/*
 * Pins down the helpers that split text at a delimiter or at line breaks, and the comparisons of
 * paths and names that ignore letter case. The delimiter cases run as a table through one
 * parameterized test; the other tests state their expectations directly and share no state.
 */
#include <gtest/gtest.h>

#include "platform/TextSplit.h"

#include "platform/FileSystem.h"

namespace sv {
namespace {

using Items = std::vector<std::string>;

struct SplitCase {
  const char* text;
  const char* delimiter;
  // True drops empty items, so "00001,,00002," gives two. False keeps them: its three commas give
  // four items, the last one empty.
  bool skipEmpty;
  Items expected;
};

class SplitTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, SplitsAsDocumented) {
  const auto& c = GetParam();
  EXPECT_EQ(SplitText(c.text, c.delimiter, c.skipEmpty), c.expected);
}

// An empty delimiter gives no items, even for non-empty text with skipEmpty false. Items are not
// trimmed: "00001, 00002" keeps the blank before its second one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    testing::Values(SplitCase{"", ",", true, {}}, SplitCase{"00001", "", false, {}},
                    SplitCase{"00001", ",", true, {"00001"}},
                    SplitCase{"00001,,00002,", ",", true, {"00001", "00002"}},
                    SplitCase{"00001,,00002,", ",", false, {"00001", "", "00002", ""}},
                    SplitCase{",00001", ",", false, {"", "00001"}}, SplitCase{",", ",", true, {}},
                    SplitCase{",", ",", false, {"", ""}}, SplitCase{"00001, 00002", ",", true, {"00001", " 00002"}},
                    SplitCase{"a<>b<><>c", "<>", false, {"a", "b", "", "c"}},
                    SplitCase{"00001 45 1000000000 ", " ", false, {"00001", "45", "1000000000", ""}},
                    SplitCase{"00001  45", " ", false, {"00001", "", "45"}}));

// A break ends a line instead of separating two, so "a\r\n" is one line, where SplitText with
// skipEmpty false would add an empty item.
TEST(SplitLinesTest, AcceptsEveryLineBreakAndNoFinalEmptyLine) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Items{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n"), (Items{"a"}));
  EXPECT_EQ(SplitLines("a\n\nb\n"), (Items{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\r\n"), (Items{""}));
  EXPECT_EQ(SplitLines("a\n\r"), (Items{"a", ""}));  // LF then a lone CR: two breaks
  EXPECT_EQ(SplitLines(""), Items{});
  EXPECT_EQ(SplitLines(" -f \r\n"), (Items{" -f "}));  // lines are taken byte for byte
}

TEST(PathStartsWithTest, FoldsCaseAndSeparatorRuns) {
  const std::string d(1, PathSeparator);
  EXPECT_TRUE(PathStartsWith("/Disc" + d + d + "BDMV" + d + "PLAYLIST" + d + "inner", "/disc" + d + "bdmv" + d + "playlist"));
  EXPECT_TRUE(PathStartsWith("/Disc" + d + "BDMV", "/Disc" + d + d + "BDMV"));
  EXPECT_FALSE(PathStartsWith("/Disc" + d + "CLIPINF", "/Disc" + d + "BDMV"));
  EXPECT_FALSE(PathStartsWith("/Di", "/Disc"));
#ifdef _WIN32
  EXPECT_TRUE(PathStartsWith("D:/Discs/X/BDMV\\PLAYLIST/inner", "d:\\discs\\x\\BDMV\\PLAYLIST"));
#endif
}

TEST(NoCaseTest, ComparesLettersWithoutCase) {
  EXPECT_TRUE(EqualsNoCase("00001.M2TS", "00001.m2ts"));
  EXPECT_FALSE(EqualsNoCase("00001.m2ts", "00001.m2t"));
  EXPECT_TRUE(StartsWithNoCase("/Disc/BDMV/PLAYLIST/x", "/disc/bdmv/playlist"));
  EXPECT_FALSE(StartsWithNoCase("/a", "/ab"));
}

}  // namespace
}  // namespace sv
