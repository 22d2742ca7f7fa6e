// The disc the rules' tests choose clips from and count bytes on.
#pragma once

#include "bdgen.h"

namespace sv::test {

// A disc with clips of distinct sizes, two of them equally large, and
// playlists that share and repeat clips.
inline bdgen::Disc RulesDisc() {
  bdgen::Disc disc;
  disc.clips = {{"00001", 5'000}, {"00002", 90'000'000}, {"00003", 300}, {"00004", 90'000'000}, {"00005", 0}};
  disc.playlists = {{"00000", {{"00003", {}}, {"00001", {}}, {"00003", {}}}, {}},
                    {"00001", {{"00002", {}}, {"00001", {}}}, {}}};
  return disc;
}

}  // namespace sv::test
