/*
 * Judges a name by its text alone, without asking the file system.
 */
#include "platform/PlainName.h"

namespace sv {

bool IsPlainName(std::string_view name) {
  // The explicit length 4 keeps the NUL in the searched set.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace sv
