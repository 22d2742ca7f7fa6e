// Where a mount begins, for the POSIX file layer: the one thing about folders
// that the portable calls cannot tell (a bind mount of a folder of the same
// file system has the device number of the folder above it).
#pragma once

namespace sv {

// True when the entry `name` of the open folder `folder` (or of the current
// folder for AT_FDCWD), its last name not followed, is the root of a mount.
bool IsMountRootAt(int folder, const char* name);

}  // namespace sv
