#include "rules/DefaultTarget.h"

#include <gtest/gtest.h>

#include "platform/FileSystem.h"

namespace sv::test {
namespace {

const std::string Sep(1, PathSeparator);

TEST(DefaultTargetTest, InsideAFolderBesideAnImage) {
  struct Case {
    std::string source;
    bool image;
    std::string target;
  };
  const Case cases[] = {
      {"/discs/Movie", false, "/discs/Movie" + Sep + "Sarvo - Movie"},
      {"/discs/Movie.v2", false, "/discs/Movie.v2" + Sep + "Sarvo - Movie"},
      {"/discs/My Disc.iso", true, "/discs" + Sep + "Sarvo - My Disc"},
      {"/discs/a.b.iso", true, "/discs" + Sep + "Sarvo - a.b"},
      {"Disc.iso", true, "Sarvo - Disc"},
      {"D:Disc.iso", true, "D:Sarvo - Disc"},
      {"Movie", false, "Movie" + Sep + "Sarvo - Movie"},
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultTargetFolder(c.source, c.image), c.target) << c.source;
}

}  // namespace
}  // namespace sv::test
