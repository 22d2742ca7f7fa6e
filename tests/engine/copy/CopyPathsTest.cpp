// The copy paths' names and the environment variable that chooses one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "copy/CopyPaths.h"
#include "run/Worker.h"

namespace sv {
namespace {

TEST(CopyPathTest, NamesAndTheEnvironmentVariable) {
  // Names match exactly: a capital letter, a trailing blank or an unknown word gives Auto.
  const std::vector<std::pair<std::string, CopyPath>> cases = {
      {"auto", CopyPath::Auto}, {"clone", CopyPath::Clone}, {"kernel", CopyPath::Kernel}, {"plain", CopyPath::Plain},
      {"", CopyPath::Auto},     {"Plain", CopyPath::Auto},  {"plain ", CopyPath::Auto}, {"fast", CopyPath::Auto}};
  for (const auto& [text, path] : cases) EXPECT_EQ(ParseCopyPath(text), path) << '"' << text << '"';

  const char* before = std::getenv(CopyPathVariable);
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = before ? before : "";
  ::setenv(CopyPathVariable, "kernel", 1);
  // A new Worker is built after each change of the variable, so none carries over an earlier
  // choice.
  EXPECT_EQ(Worker(RunChoice{}).Path(), CopyPath::Kernel);
  ::unsetenv(CopyPathVariable);
  EXPECT_EQ(Worker(RunChoice{}).Path(), CopyPath::Auto);
  // If the variable was not set before, the unsetenv above has already restored that state.
  if (before) ::setenv(CopyPathVariable, saved.c_str(), 1);
}

}  // namespace
}  // namespace sv
