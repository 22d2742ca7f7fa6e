// What of a disc's structure a copy run takes besides its clips: the
// navigation files and folders it always copies, and those -f (or -F) adds.
// Names inside the disc use "/"; FolderBelow spells them for the platform.
#pragma once

#include <array>
#include <string>

#include "platform/FileSystem.h"

namespace sv {

// BDMV's own files, and the navigation folders inside BDMV that every copy
// run takes whole.
inline constexpr std::array<const char*, 2> NavigationFiles = {"index.bdmv", "MovieObject.bdmv"};
inline constexpr std::array<const char*, 3> NavigationFolders = {"BDMV/BACKUP", "BDMV/CLIPINF", "BDMV/PLAYLIST"};

// With -f or -F, these trees too, each when the disc holds it, in this order.
inline constexpr std::array<const char*, 5> FullStructureFolders = {"CERTIFICATE", "BDMV/AUXDATA", "BDMV/BDJO",
                                                                    "BDMV/JAR", "BDMV/META"};

// The folders at a copy's top that hold everything above: what a copy wrote
// is what lies below them.
inline constexpr std::array<const char*, 2> CopyTopFolders = {"BDMV", "CERTIFICATE"};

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
