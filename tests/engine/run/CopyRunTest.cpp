// The copy run's copy path: the navigation files take the one its worker
// was given, as the clips do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run/Worker.h"
#include "support/CopyPathCase.h"

namespace sv {
namespace {

using test::CopyPathCase;
using test::Pattern;
using test::ReadFile;
using test::SameBytes;
using test::SharedBytes;
using test::WriteFile;

class CopyRunTest : public CopyPathCase {};

// A copy run's navigation files go the copy path its worker was given, as
// its clips do, whatever the environment variable says.
TEST_P(CopyRunTest, ACopyRunsNavigationFilesFollowItsCopyPath) {
  const std::string navigation = Pattern(8'192, 18);
  WriteFile(at("Disc/BDMV/index.bdmv"), navigation);
  WriteFile(at("Disc/BDMV/PLAYLIST/00000.mpls"), navigation);
  WriteFile(at("Disc/BDMV/CLIPINF/00001.clpi"), navigation);
  WriteFile(at("Disc/BDMV/STREAM/00001.m2ts"), Pattern(8'192, 19));
  const char* before = std::getenv(CopyPathVariable);
  const std::string saved = before ? before : "";
  ::setenv(CopyPathVariable, path() == CopyPath::Plain ? "clone" : "plain", 1);
  RunChoice job;
  job.source = at("Disc");
  job.target = at("Share");
  job.allClips = true;
  Worker worker(std::move(job), path());
  worker.Run();
  if (before)
    ::setenv(CopyPathVariable, saved.c_str(), 1);
  else
    ::unsetenv(CopyPathVariable);
  ASSERT_EQ(worker.Status(), 0) << worker.ErrorText();
  for (const char* file : {"BDMV/index.bdmv", "BDMV/PLAYLIST/00000.mpls", "BDMV/CLIPINF/00001.clpi"}) {
    EXPECT_TRUE(SameBytes(ReadFile(at(std::string("Share/") + file)), navigation)) << file;
    const std::uint64_t shared = SharedBytes(at(std::string("Share/") + file));
    if (shares())
      EXPECT_GE(shared, navigation.size()) << file;
    else
      EXPECT_EQ(shared, 0u) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, CopyRunTest, test::EachCopyPathAndPlace(), test::CopyPathCaseName);

}  // namespace
}  // namespace sv
