// The bytes a run writes for its clips: heads, or a preparation's chunks.
#include "rules/ClipBytes.h"

#include <gtest/gtest.h>

#include "rules/RestoreList.h"
#include "rules/StructureCheck.h"
#include "support/DiscFixture.h"
#include "support/RulesDisc.h"

namespace sv::test {
namespace {

TEST(BytesWrittenTest, HeadsAndPreparedChunks) {
  struct Case {
    std::uint64_t size, head, prepared;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {RestoreChunkSize, 20'951'040, 20'951'040},
      {RestoreChunkSize + 1, 20'951'040, 20'951'041},
      {CutThreshold, 20'951'040, 83'804'160},  // whole up to the threshold
      // Above it: head, middle, and the end chunk.
      {CutThreshold + 1, 20'951'040, 62'853'121},  // a short rest joins the last chunk
      {5 * RestoreChunkSize - RestoreBlock, 20'951'040, 60'758'016},
      {5 * RestoreChunkSize - RestoreBlock + 1, 20'951'040, 60'758'017},
      {5 * RestoreChunkSize, 20'951'040, 62'853'120},
      {25'000'000'000, 20'951'040, 68'262'400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipBytesWritten(c.size, false), c.head) << c.size;
    EXPECT_EQ(ClipBytesWritten(c.size, true), c.prepared) << c.size;
    EXPECT_EQ(PreparedBytes(c.size), c.prepared) << c.size;
  }
}

TEST(BytesWrittenTest, TotalOfAListReadsTheSizes) {
  TempFolder dir;
  MakeDisc(dir.path() / "Disc", RulesDisc());
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  const std::vector<std::string> clips = {"00001.m2ts", "00002.m2ts", "00009.m2ts"};  // 00009: no such clip
  EXPECT_EQ(ClipSize(tree, dir / "Disc", "00002.m2ts"), 90'000'000u);
  EXPECT_EQ(ClipSize(tree, dir / "Disc", "00009.m2ts"), 0u);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, false), 5'000u + 20'951'040u);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, true), 5'000u + 69'048'960u);
}

// SSIF files count as clips do: a head, or with -r their chunks.
TEST(BytesWrittenTest, SsifFilesCountAsClips) {
  TempFolder dir;
  bdgen::Disc disc = RulesDisc();
  disc.ssif = {{"00001", 90'000'000}, {"00003", 700}};
  MakeDisc(dir.path() / "Disc", disc);
  SourceTree tree;
  ASSERT_EQ(CheckDiscStructure(tree, dir / "Disc", false).code, 0);
  EXPECT_EQ(SsifSize(tree, dir / "Disc", "00001.ssif"), 90'000'000u);
  EXPECT_EQ(SsifSize(tree, dir / "Disc", "../00001.ssif"), 0u);
  const std::vector<std::string> clips = {"00001.m2ts", "00003.m2ts"};
  const std::vector<std::string> ssif = {"00001.ssif", "00003.ssif", "00009.ssif"};
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, ssif, false), 5'000u + 300u + 20'951'040u + 700u);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, ssif, true), 5'000u + 300u + 69'048'960u + 700u);
  EXPECT_EQ(BytesWritten(tree, dir / "Disc", clips, {}, true), BytesWritten(tree, dir / "Disc", clips, true));
}

}  // namespace
}  // namespace sv::test
