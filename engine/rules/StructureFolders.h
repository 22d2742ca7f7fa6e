// The folders of a disc's structure that a copy run takes, as paths below
// the disc's root with "/" between names (FolderBelow spells them for the
// platform).
#pragma once

#include <array>
#include <string>

#include "platform/FileSystem.h"

namespace sv {

// The navigation folders inside BDMV that every copy run takes whole.
inline constexpr std::array<const char*, 3> NavigationFolders = {"BDMV/BACKUP", "BDMV/CLIPINF", "BDMV/PLAYLIST"};

// The folders that a copy of the full structure (-f, and -a) takes besides,
// each when the disc holds it, in this order.
inline constexpr std::array<const char*, 5> FullStructureFolders = {"CERTIFICATE", "BDMV/AUXDATA", "BDMV/BDJO",
                                                                    "BDMV/JAR", "BDMV/META"};

// `inner` (one of the paths above, or "" for the root itself) below `root`,
// with the platform's separator.
inline std::string FolderBelow(const std::string& root, const char* inner) {
  std::string name = inner;
  if (name.empty()) return root;
  for (char& c : name)
    if (c == '/') c = PathSeparator;
  return JoinPath(root, name);
}

}  // namespace sv
