// Disc images as a source: the UDF file system inside an image file (an
// .iso of a Blu-ray disc), read with libudfread without mounting it.
//
// Paths inside an image are relative to its root and use '/' between names
// ("BDMV/STREAM/00001.m2ts"). The image may be hostile: every walk below is
// bounded (folder depth, entries per folder, whole-file reads), names that
// could leave a target folder are not listed, and a read past the end of the
// image or of a damaged file fails instead of hanging.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

struct udfread;
struct udfread_file;

namespace sv {

// Limits that keep a hostile image from making a walk endless or huge. A
// Blu-ray structure is a few levels deep with at most a few thousand
// entries in a folder.
inline constexpr int ImageMaxDepth = 32;
inline constexpr std::size_t ImageMaxFolderEntries = 100'000;
inline constexpr std::int64_t ImageMaxWholeFile = 64 * 1024 * 1024;

class DiscImage {
 public:
  enum class OpenResult {
    Ok,
    NotFound,  // no file of that name, or it cannot be opened for reading
    NotUdf,    // a file that holds no UDF file system libudfread can read
  };

  DiscImage();
  ~DiscImage();
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  OpenResult Open(const std::string& imagePath);
  bool IsOpen() const { return udf_ != nullptr; }
  // The image file's own path, as given to Open.
  const std::string& Path() const { return path_; }
  // How a file inside the image is named to a user: the image's path, then
  // the path inside it ("Disc.iso/BDMV/STREAM/00001.m2ts" on Linux).
  std::string DisplayPath(const std::string& inner) const;

  // The entries of a folder in the image, without "." and "..", and without
  // names that are no plain file name (empty, ".", "..", or holding a path
  // separator or ':'); sizes are filled in for files. At most
  // ImageMaxFolderEntries are listed. False when there is no such folder.
  bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) const;
  bool FolderExists(const std::string& folder) const;
  bool FileExists(const std::string& path) const;
  // Size of a file in the image, or -1 when there is none (or it is no
  // plausible size).
  std::int64_t FileSize(const std::string& path) const;
  // What tells a folder of the image from another: the name, kind and size
  // of each entry, and where each file's data start (a file of one block or
  // less: its bytes). Empty for a folder that holds no file, or that cannot
  // be listed.
  std::string FolderFingerprint(const std::string& folder) const;
  // Reads a whole file of at most ImageMaxWholeFile bytes; false when it is
  // missing, larger, or cannot be read to its end.
  bool ReadWholeFile(const std::string& path, std::string& contents) const;

 private:
  friend class ImageFile;
  struct Input;  // the block input that reads the image file
  std::unique_ptr<Input> input_;
  udfread* udf_ = nullptr;
  std::string path_;
};

// One file inside an open image, read in order from a position. Reads of
// whole 2,048-byte blocks go from the image file straight into the caller's
// buffer, one read of the image file for each stretch of the file that lies
// in one piece.
class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ImageFile(ImageFile&& other) noexcept;
  ImageFile& operator=(ImageFile&& other) noexcept;

  bool Open(const DiscImage& image, const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  std::int64_t Size() const { return size_; }
  // The file as a user is shown it: DiscImage::DisplayPath.
  const std::string& Name() const { return name_; }
  bool Seek(std::uint64_t position);
  // Reads up to `count` bytes at the current position: the bytes read (fewer
  // only at the file's end), 0 at its end, -1 when the image cannot give them
  // (cut short or damaged: a block of the file that its recorded extents do
  // not cover, or that lies past the image's end).
  std::int64_t Read(void* buffer, std::int64_t count);

 private:
  // True when every block of the file's bytes [from, from + count) lies in
  // its recorded extents and inside the image.
  bool Covered(std::int64_t from, std::int64_t count) const;

  udfread_file* file_ = nullptr;
  std::int64_t size_ = 0;
  std::uint32_t imageBlocks_ = 0;  // the image's whole blocks: no data lie beyond
  std::string name_;
};

}  // namespace sv
