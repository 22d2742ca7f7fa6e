/*
 * Checks restore.disc from the number parser up to the whole list, with the size arithmetic behind
 * it. A clip's size decides where its end chunk starts and how many middle chunks it has;
 * RestoreListText writes those counts below a total, and ReadRestoreList turns the text back into
 * entries. Bad input has two outcomes: `problem` leaves the total and the clips read so far in
 * place, while `refusal` reports an overlong line wherever it stands. The inputs are built in
 * memory, so the path passed in just names the list in messages.
 */
#include <gtest/gtest.h>

#include <limits>

#include "rules/RestoreList.h"

namespace sv {
namespace {

// ParseDecimal takes an optional sign followed by digits and nothing else, so blanks, exponents
// and hex prefixes give no value, and numbers just outside the range are refused instead of
// wrapped. ParseInt64OrZero turns such failures into 0, so its result alone can't tell "abc" from
// a real zero.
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

// The defaults let a refused line state just its text and kind. `sizeIsNumber` separates a size of
// 0 that was written from one that could not be read.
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
  // The cases of other kinds state no fields, so there is nothing to compare the entry with.
  if (c.kind != RestoreLineKind::Entry) return;
  EXPECT_EQ(entry.base, c.base);
  EXPECT_EQ(entry.middleCount, c.middleCount);
  EXPECT_EQ(entry.size, c.size);
  EXPECT_EQ(entry.sizeIsNumber, c.sizeIsNumber);
}

// Consecutive spaces are not merged: in "00001  45 1000000000" the second field is empty, 45
// becomes the size and the rest is ignored. Likewise "00003 3 " has an empty third field and is an
// Entry without a number, while "00001 45" stops at two fields and is TooFewFields.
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
  // The length 11 (4 + 7 characters) is needed because a plain C string would end at the NUL. The
  // literal is split so that the 1 is not read as part of the octal escape.
  EXPECT_EQ(ParseRestoreLine(std::string("000\0" "1 2 100", 11), entry), RestoreLineKind::UnsafeName);
}

// How a prepared clip is cut: the end chunk is never shorter than
// RestoreChunkSize - RestoreBlock, and the middle chunk fills what lies
// between the head and the end.
TEST(ClipCutTest, EndChunkOffsetAndMiddleCount) {
  struct Case {
    std::uint64_t size, endOffset;
    std::int64_t middleCount;
  };
  // The end offset is (middleCount + 1) * 20,951,040, the head and the middle repeats being one
  // RestoreChunkSize each. At 5 chunks less one block the end is exactly at its minimum length, so
  // 3 middles fit; one byte less would make it too short, so the cut moves back a chunk, leaving 2
  // middles and a longer end.
  const Case cases[] = {
      {5 * RestoreChunkSize, 83'804'160, 3},
      {5 * RestoreChunkSize - RestoreBlock, 83'804'160, 3},
      {5 * RestoreChunkSize - RestoreBlock - 1, 62'853'120, 2},
      {4 * RestoreChunkSize + 1, 62'853'120, 2},
      {25'000'000'000, 24'973'639'680, 1191},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndChunkOffset(c.size), c.endOffset) << c.size;
    EXPECT_EQ(MiddleChunkCount(c.size), c.middleCount) << c.size;
  }
  EXPECT_EQ(MiddleChunkName("00001"), "00001_2.m2ts");
  EXPECT_EQ(EndChunkName("00001"), "00001_3.m2ts");
}

// The text a preparation writes, and the restore's reading of it.
TEST(RestoreListTextTest, WrittenAsReadBack) {
  EXPECT_EQ(RestoreListText({}), "0\r\n");
  // The sizes are 5 chunks and 4 chunks plus one byte, which give the middle counts 3 and 2 as in
  // ClipCutTest; the first line is their sum.
  const std::string text = RestoreListText({{"00001", 104'755'200}, {"00003", 83'804'161}});
  EXPECT_EQ(text, "188559361\r\n00001 3 104755200\r\n00003 2 83804161\r\n");
  const RestoreList list = ReadRestoreList(text, "/p/restore.disc");
  EXPECT_TRUE(list.hasLines);
  EXPECT_EQ(list.total, 188'559'361);
  EXPECT_EQ(list.problem, "");
  ASSERT_EQ(list.clips.size(), 2u);
  EXPECT_EQ(list.clips[0].base, "00001");
  EXPECT_EQ(list.clips[0].middleCount, "3");
  EXPECT_EQ(list.clips[0].size, 104'755'200);
  EXPECT_EQ(list.clips[1].base, "00003");
  EXPECT_EQ(list.clips[1].line, 3u);
}

struct RestoreListCase {
  const char* name;
  std::string contents;
  bool hasLines;
  std::int64_t total;
  // Base names of the clips expected in the list, in file order.
  std::vector<std::string> bases;
  std::string problem;  // "<file>" stands for the description
};

class RestoreListTest : public testing::TestWithParam<RestoreListCase> {};

// The length check covers the total line, a last line without a line end, and lines after an
// incomplete one, so a `problem` found earlier doesn't hide a refusal.
TEST(RestoreListLimitTest, LongLinesAreRefusedWhereverTheyStand) {
  const std::string longLine(MaxRestoreLine + 1, '5');
  const std::string fits(MaxRestoreLine, '5');
  struct Case {
    std::string contents, refusal;
  };
  const Case cases[] = {
      {longLine + "\r\n00001 1 3\r\n", "Line 1 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\n00001 1 3\r\n" + longLine, "Line 3 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\nbad\n\n" + longLine + "\r\n", "Line 4 of \"/p/restore.disc\" is longer than 65536 bytes"},
      {"9\r\n" + fits + "\r\n", ""},  // a line at the limit is read (and is incomplete)
  };
  for (const Case& c : cases) EXPECT_EQ(ReadRestoreList(c.contents, "/p/restore.disc").refusal, c.refusal);
  EXPECT_EQ(ReadRestoreList("9\r\n" + fits + "\r\n", "/p/restore.disc").problem,
            "Incomplete line 2 of \"/p/restore.disc\"");
}

// A file of many empty lines is read in one pass, without a string per line.
TEST(RestoreListLimitTest, ManyLinesAreReadInOnePass) {
  const std::string contents = "9\r\n" + std::string(50'000'000, '\n') + "00001 1 3\r\n";
  const RestoreList list = ReadRestoreList(contents, "/p/restore.disc");
  ASSERT_EQ(list.clips.size(), 1u);
  EXPECT_EQ(list.clips[0].line, 50'000'002u);
}

// The arguments are head, middle, count and end, giving head + middle * count + end. The empty
// results cover overflow in the product (max * 2), on adding the middle to the head (max + 1) and
// on adding the end (max - 1 + 2); a sum of exactly max is still valid.
TEST(RebuiltSizeTest, SumsOrOverflows) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(RebuiltSize(RestoreChunkSize, RestoreChunkSize, 2, 5), 3 * RestoreChunkSize + 5);
  EXPECT_EQ(RebuiltSize(10, 0, 2'147'483'647, 5), 15u);  // an empty middle chunk adds nothing
  EXPECT_EQ(RebuiltSize(1, RestoreChunkSize, 2'147'483'647, 1), 2 + RestoreChunkSize * 2'147'483'647ull);
  EXPECT_EQ(RebuiltSize(0, max, 2, 0), std::nullopt);
  EXPECT_EQ(RebuiltSize(max, 1, 1, 0), std::nullopt);
  EXPECT_EQ(RebuiltSize(max - 1, 0, 0, 2), std::nullopt);
  EXPECT_EQ(RebuiltSize(max - 1, 0, 0, 1), max);
}

// The one bound that both the preparation and the restore ask.
TEST(RestoredSizeRefusalTest, AboveTheDiscBoundOrTheFileSystem) {
  // 4 GiB less one byte. The shift is done in 64 bits, as it would overflow a 32-bit int.
  constexpr std::uint64_t fat = (std::uint64_t{4} << 30) - 1;
  constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
  const std::string disc = "larger than any disc holds";
  const std::string fileSystem = "larger than the file system of \"/t\" allows";
  struct Case {
    std::optional<std::uint64_t> size;
    std::uint64_t limit;
    std::string refusal;
  };
  // A missing size, which is what RebuiltSize gives on overflow, is refused as too large for a
  // disc. When both bounds are exceeded the disc text wins, and a size equal to its limit passes.
  for (const Case& c : {Case{MaxRestoredClip, none, ""}, Case{MaxRestoredClip + 1, none, disc},
                        Case{std::nullopt, none, disc}, Case{MaxRestoredClip + 1, fat, disc},
                        Case{fat, fat, ""}, Case{fat + 1, fat, fileSystem}, Case{0, 0, ""}})
    EXPECT_EQ(RestoredSizeRefusal(c.size, c.limit, "/t"), c.refusal) << (c.size ? *c.size : 0) << " in " << c.limit;
}

TEST_P(RestoreListTest, TotalClipsAndProblem) {
  const RestoreListCase& c = GetParam();
  const RestoreList list = ReadRestoreList(c.contents, "/p/restore.disc");
  std::string problem = c.problem;
  if (const auto at = problem.find("<file>"); at != std::string::npos) problem.replace(at, 6, "\"/p/restore.disc\"");
  EXPECT_EQ(list.hasLines, c.hasLines);
  EXPECT_EQ(list.total, c.total);
  std::vector<std::string> bases;
  for (const auto& entry : list.clips) bases.push_back(entry.base);
  EXPECT_EQ(bases, c.bases);
  EXPECT_EQ(list.problem, problem);
}

// Reading stops at the first bad line: in IncompleteLine, 00001 is kept and the well-formed 00003
// after the fault is not. A total that is no number counts as 0 without being a problem, whereas
// empty contents are one.
INSTANTIATE_TEST_SUITE_P(
    Files, RestoreListTest,
    testing::Values(
        RestoreListCase{"Empty", "", false, 0, {}, "List index (0) out of bounds"},
        RestoreListCase{"TotalOnly", "1234\r\n", true, 1234, {}, ""},
        RestoreListCase{"TwoClips", "500\r\n00001 2 300\r\n\r\n00002 0 200\r\n", true, 500, {"00001", "00002"}, ""},
        RestoreListCase{"LineEndsOfAnyKind", "7\n00001 1 3\r00002 1 4", true, 7, {"00001", "00002"}, ""},
        RestoreListCase{"TotalNoNumber", "many\r\n00001 1 3\r\n", true, 0, {"00001"}, ""},
        RestoreListCase{"IncompleteLine", "9\r\n00001 1 3\r\n00002 1\r\n00003 1 3\r\n", true, 9, {"00001"},
                        "Incomplete line 3 of <file>"},
        RestoreListCase{"UnsafeName", "9\r\n../x 1 3\r\n", true, 9, {}, "Invalid clip name in line 2 of <file>"},
        RestoreListCase{"LinesKeepTheirNumbers", "9\r\n\r\n00007 1 3\r\n", true, 9, {"00007"}, ""}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace sv
