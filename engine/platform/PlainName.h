// The one check of a name that comes from a file, an image or a command line
// before it is joined into a path: it must name one entry of a folder itself.
#pragma once

#include <string_view>

namespace sv {

// Not empty, not "." or "..", and without a separator ("/", "\"), a drive
// colon or a NUL byte, on every platform.
bool IsPlainName(std::string_view name);

}  // namespace sv
