#include <gtest/gtest.h>

#include <limits>

#include "rules/RestoreList.h"

namespace sv {
namespace {

TEST(ParseDecimalTest, SignedDecimalWithinRange) {
  constexpr auto i32min = std::numeric_limits<std::int32_t>::min();
  constexpr auto i32max = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(ParseDecimal("45", i32min, i32max), 45);
  EXPECT_EQ(ParseDecimal("-3", i32min, i32max), -3);
  EXPECT_EQ(ParseDecimal("+7", i32min, i32max), 7);
  EXPECT_EQ(ParseDecimal("2147483647", i32min, i32max), i32max);
  EXPECT_EQ(ParseDecimal("-2147483648", i32min, i32max), i32min);
  for (const char* bad : {"", "-", "+", "2147483648", "-2147483649", " 5", "5 ", "1e3", "0x10", "99999999999999999999"})
    EXPECT_FALSE(ParseDecimal(bad, i32min, i32max).has_value()) << bad;
  EXPECT_EQ(ParseInt64OrZero("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(ParseInt64OrZero("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(ParseInt64OrZero("9223372036854775808"), 0);
  EXPECT_EQ(ParseInt64OrZero("1104000000"), 1'104'000'000);
  EXPECT_EQ(ParseInt64OrZero("abc"), 0);
}

struct LineCase {
  const char* line;
  RestoreLineKind kind;
  const char* base = "";
  const char* middleCount = "";
  std::int64_t size = 0;
  bool sizeIsNumber = true;
};

class RestoreLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(RestoreLineTest, SplitsAtSingleSpaces) {
  const auto& c = GetParam();
  RestoreEntry entry;
  ASSERT_EQ(ParseRestoreLine(c.line, entry), c.kind) << c.line;
  if (c.kind != RestoreLineKind::Entry) return;
  EXPECT_EQ(entry.base, c.base);
  EXPECT_EQ(entry.middleCount, c.middleCount);
  EXPECT_EQ(entry.size, c.size);
  EXPECT_EQ(entry.sizeIsNumber, c.sizeIsNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreLineTest,
    testing::Values(LineCase{"00001 45 1000000000", RestoreLineKind::Entry, "00001", "45", 1'000'000'000},
                    LineCase{"00001 45 1000000000 ", RestoreLineKind::Entry, "00001", "45", 1'000'000'000},
                    LineCase{"00001  45 1000000000", RestoreLineKind::Entry, "00001", "", 45},
                    LineCase{"00003 3 abc", RestoreLineKind::Entry, "00003", "3", 0, false},
                    LineCase{"00003 3 0", RestoreLineKind::Entry, "00003", "3", 0, true},
                    LineCase{"00003 3 -7", RestoreLineKind::Entry, "00003", "3", -7, true},
                    LineCase{"00003 3 9223372036854775808", RestoreLineKind::Entry, "00003", "3", 0, false},
                    LineCase{"00003 3 ", RestoreLineKind::Entry, "00003", "3", 0, false},
                    LineCase{"00003 x 104000000 extra", RestoreLineKind::Entry, "00003", "x", 104'000'000},
                    LineCase{"", RestoreLineKind::Blank}, LineCase{"00001", RestoreLineKind::TooFewFields},
                    LineCase{"00001 45", RestoreLineKind::TooFewFields},
                    LineCase{"../x 2 100", RestoreLineKind::UnsafeName},
                    LineCase{"a\\b 2 100", RestoreLineKind::UnsafeName},
                    LineCase{"C:x 2 100", RestoreLineKind::UnsafeName}, LineCase{".. 2 100", RestoreLineKind::UnsafeName},
                    LineCase{". 2 100", RestoreLineKind::UnsafeName}, LineCase{" 2 100", RestoreLineKind::UnsafeName}));

TEST(RestoreLineTest, NulByteInNameIsUnsafe) {
  RestoreEntry entry;
  EXPECT_EQ(ParseRestoreLine(std::string("000\0" "1 2 100", 11), entry), RestoreLineKind::UnsafeName);
}

}  // namespace
}  // namespace sv
