// Where a copy run reads from: a disc folder, or the file system inside a
// disc image file. Paths are the ones the run builds from its source path
// with JoinPath, for a folder and an image alike ("<image>/BDMV/STREAM"), so
// that every message names a file inside an image after the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/DiscImage.h"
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
  bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries) const;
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

}  // namespace sv
