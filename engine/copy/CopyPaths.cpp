// The choice among the copy ways; the ways themselves are in the platform files.
#include <cstdlib>

#include "copy/CopyPaths.h"

namespace sv {

CopyPath ParseCopyPath(std::string_view text) {
  if (text == "clone") return CopyPath::Clone;
  if (text == "kernel") return CopyPath::Kernel;
  if (text == "plain") return CopyPath::Plain;
  return CopyPath::Auto;
}

CopyPath CopyPathFromEnvironment() {
  const char* value = std::getenv(CopyPathVariable);
  return ParseCopyPath(value ? value : "");
}

}  // namespace sv
