// Where a copy run reads from: a disc folder, or the file system inside a
// disc image file. Paths are the ones the run builds from its source path
// with JoinPath, for a folder and an image alike ("<image>/BDMV/STREAM"), so
// that every message names a file inside an image after the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/DiscImage.h"
#include "copy/DiskChanges.h"
#include "copy/FileCopy.h"
#include "platform/FileSystem.h"

namespace sv {

class SourceFile;

class SourceTree {
 public:
  enum class Kind {
    Folder,
    Image,
    Missing,  // neither a folder nor a file that can be read
    NoImage,  // a file that holds no UDF file system
  };

  // A folder is taken as it is; a file is opened as a disc image.
  Kind Open(const std::string& path);
  bool IsImage() const { return image_.IsOpen(); }
  const DiscImage& Image() const { return image_; }

  bool FolderExists(const std::string& path) const;
  bool FileExists(const std::string& path) const;
  bool ListFolder(const std::string& path, std::vector<DirEntry>& entries) const;
  bool ReadWholeFile(const std::string& path, std::string& contents) const;
  // The path inside the image of a path below the source ("BDMV/STREAM");
  // empty for the source itself or a path outside it.
  std::string Inner(const std::string& path) const;
  // True when nothing is at `path`, so that a run goes on without it; false
  // for anything there that cannot be read.
  bool IsAbsent(const std::string& path) const;
  // Why a file of the source that exists cannot be opened, after `file`
  // failed to open it.
  std::string WhyUnopened(const std::string& path, const SourceFile& file) const;
  // The first link at or above `path`, below a folder source, that leads
  // out of it (or nowhere); empty when there is none. What a disc's links
  // lead to inside it is read as it is; nothing outside is.
  std::string LinkLeadingOut(const std::string& path) const;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string resolvedRoot_;  // the source folder, every link resolved
  DiscImage image_;
};

// One stream file of the source, read from a position on.
class SourceFile {
 public:
  bool Open(const SourceTree& tree, const std::string& path);
  void Close();
  std::int64_t Size() const;
  bool Seek(std::uint64_t position);
  // Up to `count` bytes: fewer only at the end, 0 at the end, -1 when the
  // source cannot give them.
  std::int64_t Read(void* buffer, std::int64_t count);
  // The file itself: a plain one, which the chunk copier may copy below Read
  // (sharing, the in-kernel copy), or one inside an image.
  File* Plain() { return imageFile_.IsOpen() ? nullptr : &file_; }
  ImageFile* InImage() { return imageFile_.IsOpen() ? &imageFile_ : nullptr; }
  // The path it was opened with.
  const std::string& Path() const { return path_; }
  // The system's reason for the last failure of a plain file; empty inside an image.
  std::string LastError() const { return tree_ && tree_->IsImage() ? std::string() : file_.LastError(); }

 private:
  File file_;
  ImageFile imageFile_;
  std::string path_;
  const SourceTree* tree_ = nullptr;
};

// The run's error text for a link of the source that leads out of it.
std::string LeadsOutsideTheDisc(const std::string& link);

// Opens a stream file of the source at position 0 and returns its size;
// raises "Unable to open file" when it cannot be opened, and the failure
// for a link that leads outside the disc.
std::uint64_t OpenSourceStream(const SourceTree& tree, SourceFile& stream, const std::string& path);

// The structure copy's two operations, for either kind of source. A file is
// written whole under a temporary name (removed again when the copy fails)
// and left in `changes` to take its name once it is on the disk
// (changes.PlaceAll), so that neither a failed run nor a power cut leaves a
// cut-short file under the target's name. Without `replaceExisting` an
// existing target is kept; with `createFolders` missing folders of the
// target are made. A source file of a folder is tried three times, 10 ms
// apart.
FileCopy CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                        bool replaceExisting, bool createFolders, DiskChanges& changes);

// What became of a folder tree of the structure copy.
struct TreeCopy {
  std::vector<std::string> keptDiffering;  // targets kept whose bytes are not the source's
  FileCopy failure;                        // the first failure; outcome Copied when none
  bool Failed() const { return failure.outcome == FileCopy::Outcome::Failed; }
};

// Copies every file below `source` to the same place below `target`,
// keeping files that exist there. Folders are made only where a file lands;
// linked folders of a source folder are not entered. Copies nothing when
// `target` lies inside `source` (by identity, or as text). Stops at the
// first file that fails, at a folder of the source that exists but cannot
// be listed, at a link that leads outside the disc, and at a folder of the
// target that is a link or a mount point. Links to folders inside the disc
// are walked like folders; one that leads back to a folder it lies in fails. Inside an image, a folder that leads back to one
// it lies in (below `source` or above it), or a walk deeper than
// ImageMaxDepth, is damage: a failure naming that folder.
TreeCopy CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                        DiskChanges& changes);

}  // namespace sv
