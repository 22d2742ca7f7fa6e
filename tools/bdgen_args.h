// The bdgen program's command line, kept apart from main() so tests can call it.
#pragma once

#include <string>
#include <vector>

#include "bdgen.h"

namespace bdgen {

struct Command {
  bool help = false;
  std::string root;
  Disc disc;
};

// Reads the arguments after the program name:
//   --sample <folder>
//   --navigation-sample <folder>
//   <folder> [--clip NUMBER:SIZE]... [--playlist NUMBER:ITEM,ITEM...]...
//            [--subpath PLAYLIST:CLIP,CLIP...]... [--full] [--no-backup]
// An ITEM is a clip number, followed by "/NUMBER" for each further angle. Returns
// false with a message in *error for arguments it cannot use.
bool ParseArguments(const std::vector<std::string>& args, Command* command, std::string* error);

std::string UsageText();

}  // namespace bdgen
