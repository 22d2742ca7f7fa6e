/*
 * Checks how the run options are read and reduced. NumberList splits the playlist and clip texts
 * at commas, and Followed returns the options that the chosen mode uses, with restore taking
 * precedence over allClips.
 */
#include "rules/RunChoice.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

// Empty text means no list was given, while "," gives a list with no entries. Empty pieces are
// dropped, but blanks stay part of a number.
TEST(RunChoiceTest, NumberLists) {
  EXPECT_FALSE(NumberList("").has_value());
  ASSERT_TRUE(NumberList(",").has_value());
  EXPECT_TRUE(NumberList(",")->empty());
  EXPECT_EQ(*NumberList("00001, 00002"), (std::vector<std::string>{"00001", " 00002"}));
  RunChoice choice;
  choice.playlists = "00003,,00001";
  EXPECT_EQ(*choice.PlaylistNumbers(), (std::vector<std::string>{"00003", "00001"}));
  EXPECT_FALSE(choice.ClipNumbers().has_value());
}

// Every option given at once: what each mode keeps of them.
TEST(RunChoiceTest, FollowedKeepsWhatTheModeUses) {
  RunChoice all;
  all.source = "Disc";
  all.target = "Share";
  all.playlists = "00001";
  all.clips = "00002";
  all.fullStructure = true;
  all.allClips = true;
  all.prepareRestore = true;
  all.restore = true;

  RunChoice restore;
  restore.source = "Disc";
  restore.restore = true;
  EXPECT_EQ(all.Followed(), restore);

  // With restore off, allClips decides: it drops the selections and fullStructure but keeps target
  // and prepareRestore.
  all.restore = false;
  RunChoice everyClip = all;
  everyClip.playlists.clear();
  everyClip.clips.clear();
  everyClip.fullStructure = false;
  EXPECT_EQ(all.Followed(), everyClip);

  all.allClips = false;
  EXPECT_EQ(all.Followed(), all);
}

}  // namespace
}  // namespace sv
