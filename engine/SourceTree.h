// Where a copy run reads from: a disc folder, or the file system inside a
// disc image file. Paths are the ones the run builds from its source path
// with JoinPath, for a folder and an image alike ("<image>/BDMV/STREAM"), so
// that every message names a file inside an image after the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DiscImage.h"
#include "DiskChanges.h"
#include "files.h"

namespace sv {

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

 private:
  std::string root_;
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

 private:
  File file_;
  ImageFile imageFile_;
};

// Opens a stream file of the source at position 0 and returns its size;
// raises "Unable to open file" when it cannot be opened.
std::uint64_t OpenSourceStream(const SourceTree& tree, SourceFile& stream, const std::string& path);

// The structure copy's two operations, CopySingleFile and CopyFolderTree,
// for either kind of source. Inside an image they work as there (same
// temporary names, same placement), and a file the image cannot give raises
// WorkerError with UnableToRead: a damaged image is a failed run, not a
// skipped file. False, as there, when a target cannot be written or is kept.
bool CopySourceFile(const SourceTree& tree, const std::string& source, const std::string& target,
                    bool replaceExisting, bool createFolders, DiskChanges& changes);
bool CopySourceTree(const SourceTree& tree, const std::string& source, const std::string& target,
                    DiskChanges& changes);

}  // namespace sv
