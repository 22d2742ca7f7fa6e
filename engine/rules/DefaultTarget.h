// Where a copy goes without -t, why a folder given with -t cannot be used as
// typed, and whether a target would write into the source.
#pragma once

#include <string>

namespace sv {

// The folder a copy goes to without -t: "Sarvo - <name>" inside a source
// folder, or beside a disc image, <name> being the source's last name cut at
// its last "." (on Windows without trailing spaces and dots, which its file
// systems do not keep: "Sarvo -" for an empty <name>).
std::string DefaultTargetFolder(const std::string& source, bool sourceIsImage);

// Why a target folder given with -t cannot be used as typed; empty when it
// can. Its last name must keep its last character: Windows drops trailing
// spaces and dots from a folder's name, so a run would make another folder
// than the one named, then look for its files in the one named.
std::string TargetNameProblem(const std::string& target);

// Why `target` would write into the source folder `source`: the engine's
// note when the target, or one of the disc's folders a copy writes into
// inside it, is the source's own (the same folder, or a link or bind mount
// to it); empty when it is not, or while the target does not exist.
std::string TargetSourceProblem(const std::string& source, const std::string& target);

}  // namespace sv
