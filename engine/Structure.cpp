// Structure check, target folder and structure copy.
#include "FileOps.h"
#include "Worker.h"
#include "Status.h"

namespace sv {

namespace {

std::string Sub(const std::string& folder, const char* name) { return JoinPath(folder, name); }

// The name of the source folder for the default target: the part after the
// last separator or drive colon, cut at its last ".".
std::string DefaultTargetName(const std::string& source) {
  const auto cut = source.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? source : source.substr(cut + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

}  // namespace

bool Worker::CheckStructure() {
  if (!DirectoryExists(SourceDir)) {
    ExitStatus.store(1);
    return false;
  }
  const std::string bdmv = Sub(SourceDir, "BDMV");
  if (DirectoryExists(bdmv) && DirectoryExists(Sub(bdmv, "CLIPINF")) && DirectoryExists(Sub(bdmv, "PLAYLIST")) &&
      DirectoryExists(Sub(bdmv, "STREAM")))
    StructureOk = 1;
  if (StructureOk != 0) return true;
  ExitStatus.store(2);
  return false;
}

bool Worker::PrepareTarget() {
  if (!TargetDir.empty()) {
    if (DirectoryExists(TargetDir) || Changes.MakeFolders(TargetDir)) return true;
    ExitStatus.store(3);
    return false;
  }
  TargetDir = SourceDir + PathDelim + "Sarvo - " + DefaultTargetName(SourceDir);
  if (DirectoryExists(TargetDir))
    EmptyFolder(TargetDir, Changes);
  else
    Changes.MakeFolder(TargetDir);
  return true;
}

void Worker::CopyStructure() {
  ClipList.clear();
  try {
    SourceBdmv = Sub(SourceDir, "BDMV");
    TargetBdmv = Sub(TargetDir, "BDMV");
    Changes.MakeFolder(TargetBdmv);

    for (const char* file : {"index.bdmv", "MovieObject.bdmv"})
      CopySingleFile(Sub(SourceBdmv, file), Sub(TargetBdmv, file), true, false, Changes);
    for (const char* folder : {"BACKUP", "CLIPINF", "PLAYLIST"})
      CopyFolderTree(Sub(SourceBdmv, folder), Sub(TargetBdmv, folder), Changes);

    if (FullStructure || FullStructureAllFiles) {
      if (DirectoryExists(Sub(SourceDir, "CERTIFICATE")))
        CopyFolderTree(Sub(SourceDir, "CERTIFICATE"), Sub(TargetDir, "CERTIFICATE"), Changes);
      for (const char* folder : {"AUXDATA", "BDJO", "JAR", "META"}) {
        if (DirectoryExists(Sub(SourceBdmv, folder)))
          CopyFolderTree(Sub(SourceBdmv, folder), Sub(TargetBdmv, folder), Changes);
      }
    }
    // The navigation files take their names together, once they are on the
    // disk, and before any clip: a run that fails or is stopped later keeps
    // them.
    Changes.PlaceAll();

    SourceStreamDir = Sub(SourceBdmv, "STREAM");
    TargetStreamDir = Sub(TargetBdmv, "STREAM");
    Changes.MakeFolder(TargetStreamDir);

    if (FullStructureAllFiles) {
      AddStreamClips(false);
    } else {
      if (PlaylistNumbers) AddPlaylistClips();
      if (ClipNumbers) AddNumberedClips();
      if (ClipList.empty()) AddStreamClips(true);
    }

    if (PrepareRestoreMode)
      PrepareRestore();
    else
      CopyClipHeads();
  } catch (const std::exception& failure) {
    SourceStream.Close();
    TargetStream.Close();
    Fail(failure.what());
  }
  ClipList.clear();
}

}  // namespace sv
