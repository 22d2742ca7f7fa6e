// What of a disc's structure a copy run takes besides its clips: the
// navigation files and folders it always copies, and those -f (or -F) adds.
// Names inside the disc use "/"; a run turns it into its separator.
#pragma once

namespace sv {

// BDMV's own files and trees, always copied.
inline constexpr const char* NavigationFiles[] = {"index.bdmv", "MovieObject.bdmv"};
inline constexpr const char* NavigationFolders[] = {"BDMV/BACKUP", "BDMV/CLIPINF", "BDMV/PLAYLIST"};

// With -f or -F, these trees too, in this order, where the source has them.
inline constexpr const char* FullStructureFolders[] = {"CERTIFICATE", "BDMV/AUXDATA", "BDMV/BDJO", "BDMV/JAR",
                                                       "BDMV/META"};

}  // namespace sv
