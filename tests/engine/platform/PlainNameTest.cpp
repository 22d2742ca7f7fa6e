/*
 * Checks which strings count as the name of one entry directly inside a folder, and prints the
 * string of a failing row.
 */
#include "platform/PlainName.h"

#include <gtest/gtest.h>

#include <string>

namespace sv::test {
namespace {

struct NameCase {
  // Not a char pointer: the last row holds a NUL among its five bytes and would otherwise end at
  // "00".
  std::string name;
  bool plain;
};

TEST(PlainNameTest, OneEntryOfAFolderAndNothingElse) {
  const NameCase cases[] = {
      {"00001", true},
      {"0000A", true},
      {"a b.c", true},
      {"00001.m2ts", true},
      {"...", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../00", false},
      {"a/b01", false},
      {"a\\b01", false},
      {"C:123", false},
      {"00001/", false},
      {std::string("00\0" "01", 5), false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << "\"" << c.name << "\"";
}

}  // namespace
}  // namespace sv::test
