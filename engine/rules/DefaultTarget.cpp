#include "rules/DefaultTarget.h"

#include "platform/FileSystem.h"
#include "rules/CopiedFolders.h"

namespace sv {

namespace {

// The name of the source for the default target: the part after the last
// separator or drive colon, cut at its last ".".
std::string DefaultTargetName(const std::string& source) {
  const auto cut = source.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// The folder that holds a disc image, with its separator (or a drive's
// colon); empty for an image named without a folder.
std::string FolderPartOf(const std::string& path) {
  const auto cut = path.find_last_of(":\\/");
  if (cut == std::string::npos) return {};
  return path.substr(0, cut) + (path[cut] == ':' ? ":" : std::string(1, PathSeparator));
}

}  // namespace

std::string DefaultTargetFolder(const std::string& source, bool sourceIsImage) {
  // Beside an image: it is a file, and may lie where nothing may be written
  // inside it anyway.
  // The name the folder gets on the disk, so that every path below it names it.
  const std::string name = StoredName("Sarvo - " + DefaultTargetName(source));
  return sourceIsImage ? FolderPartOf(source) + name : JoinPath(source, name);
}

std::string TargetNameProblem(const std::string& target) {
  std::string folder = target;
  while (!folder.empty() && IsPathSeparator(folder.back())) folder.pop_back();
  const auto cut = folder.find_last_of(std::string(1, PathSeparator) + "/:");
  const std::string name = cut == std::string::npos ? folder : folder.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::string stored = StoredName(name);
  if (stored == name) return {};
  const std::string ending = name.back() == ' ' ? "a space" : "a dot";
  return "The target folder \"" + target + "\" is not used: its name ends in " + ending +
         ", which the system drops from a folder's name, so the run would make " +
         (stored.empty() ? std::string("no folder of that name") : "\"" + stored + "\" instead");
}

namespace {

// The folders of a disc that a copy writes into when the target holds them:
// a target that is the source, or whose folder is one of the source's (a
// link, a bind mount), would write into the source.
constexpr const char* SharedFolders[] = {"", "BDMV", "BDMV/STREAM", "BDMV/PLAYLIST", "BDMV/CLIPINF", "BDMV/BACKUP"};

}  // namespace

std::string TargetSourceProblem(const std::string& source, const std::string& target) {
  for (const char* inner : SharedFolders) {
    const std::string ours = FolderBelow(target, inner), theirs = FolderBelow(source, inner);
    const auto identity = IdentityOf(ours);
    if (identity && identity == IdentityOf(theirs))
      return "The target folder \"" + ours + "\" is the source folder \"" + theirs + "\"; nothing is written";
  }
  return {};
}

}  // namespace sv
