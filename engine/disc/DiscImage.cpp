// Disc images through libudfread, with the engine's own file layer below it,
// so that image paths are UTF-8 on every platform and a cut image is seen as
// a short read.
#include "disc/DiscImage.h"

#include "platform/PlainName.h"

#include <udfread/blockinput.h>
#include <udfread/udfread.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace sv {

namespace {

constexpr std::uint32_t UdfBlock = UDF_BLOCK_SIZE;

// libudfread's handles, closed by their owners.
struct FolderCloser {
  void operator()(UDFDIR* dir) const { udfread_closedir(dir); }
};
struct FileCloser {
  void operator()(UDFFILE* file) const { udfread_file_close(file); }
};
using FolderHandle = std::unique_ptr<UDFDIR, FolderCloser>;
using FileHandle = std::unique_ptr<UDFFILE, FileCloser>;

// libudfread's paths: a leading separator, no trailing one.
std::string UdfPath(const std::string& inner) { return "/" + inner; }

}  // namespace

// The block input handed to libudfread. It is the first member, so that the
// callbacks get back to the object from the pointer they are given.
struct DiscImage::Input {
  udfread_block_input base{};
  File file;
  std::uint32_t blocks = 0;  // whole blocks in the image file

  static Input* From(udfread_block_input* p) { return reinterpret_cast<Input*>(p); }

  // Reads whole blocks from `lba`; returns the number of whole blocks read,
  // which is short at the end of the image file, or 0 on a failed read.
  static int ReadBlocks(udfread_block_input* p, std::uint32_t lba, void* buffer,
                        std::uint32_t count, int /*flags*/) {
    Input* self = From(p);
    if (lba >= self->blocks) return 0;
    count = std::min(count, self->blocks - lba);
    if (!self->file.Seek(static_cast<std::uint64_t>(lba) * UdfBlock)) return 0;
    const std::int64_t want = static_cast<std::int64_t>(count) * UdfBlock;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t got = 0;
    while (got < want) {
      const std::int64_t n = self->file.Read(out + got, want - got);
      if (n <= 0) break;
      got += n;
    }
    return static_cast<int>(got / UdfBlock);
  }
  static std::uint32_t Size(udfread_block_input* p) { return From(p)->blocks; }
  // The file is closed by its owner, after libudfread is done with it.
  static int CloseInput(udfread_block_input*) { return 0; }
};

namespace {

// Whether the image starts as a UDF volume does (ECMA 167 volume
// recognition): in blocks 16 to 255, a "BEA01" descriptor and after it an
// "NSR02" or "NSR03" one. libudfread checks the same, a little more
// strictly, and says so on standard error when it fails; asking first keeps
// a file that is no image from that.
bool HasVolumeRecognition(udfread_block_input* input) {
  const auto is = [](const std::uint8_t* block, const char* identifier) {
    return block[0] == 0 && std::equal(identifier, identifier + 5, block + 1);
  };
  std::vector<std::uint8_t> block(UdfBlock);
  bool beginning = false;
  for (std::uint32_t lba = 16; lba < 256; ++lba) {
    if (input->read(input, lba, block.data(), 1, 0) != 1) continue;
    if (is(block.data(), "BEA01")) beginning = true;
    if (beginning && (is(block.data(), "NSR02") || is(block.data(), "NSR03"))) return true;
  }
  return false;
}

}  // namespace

DiscImage::DiscImage() = default;

DiscImage::~DiscImage() {
  if (udf_) udfread_close(udf_);
}

DiscImage::OpenResult DiscImage::Open(const std::string& imagePath) {
  if (udf_) {
    udfread_close(udf_);
    udf_ = nullptr;
  }
  path_ = imagePath;
  input_ = std::make_unique<Input>();
  if (!input_->file.OpenRead(imagePath)) {
    input_.reset();
    return OpenResult::NotFound;
  }
  const std::int64_t size = input_->file.Size();
  if (size < 0) {
    input_.reset();
    return OpenResult::NotFound;
  }
  // libudfread counts blocks in 32 bits; an image is at most 8 TiB.
  input_->blocks = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size) / UdfBlock, UINT32_MAX));
  input_->base.read = &Input::ReadBlocks;
  input_->base.size = &Input::Size;
  input_->base.close = &Input::CloseInput;

  if (!HasVolumeRecognition(&input_->base)) {
    input_.reset();
    return OpenResult::NotUdf;
  }
  udfread* udf = udfread_init();
  if (!udf) {
    input_.reset();
    return OpenResult::NotUdf;
  }
  if (udfread_open_input(udf, &input_->base) < 0) {
    udfread_close(udf);
    input_.reset();
    return OpenResult::NotUdf;
  }
  udf_ = udf;
  return OpenResult::Ok;
}

std::string DiscImage::DisplayPath(const std::string& inner) const {
  if (inner.empty()) return path_;
  std::string shown = path_ + PathSeparator;
  for (char c : inner) shown += c == '/' ? PathSeparator : c;
  return shown;
}

bool DiscImage::ListFolder(const std::string& folder, std::vector<FolderEntry>& entries) const {
  entries.clear();
  if (!udf_) return false;
  const FolderHandle dir(udfread_opendir(udf_, UdfPath(folder).c_str()));
  if (!dir) return false;
  udfread_dirent entry{};
  while (entries.size() < ImageMaxFolderEntries && udfread_readdir(dir.get(), &entry)) {
    if (!entry.d_name || !IsPlainName(entry.d_name)) continue;
    FolderEntry item;
    item.name = entry.d_name;
    item.isFolder = entry.d_type == UDF_DT_DIR;
    if (!item.isFolder) {
      if (const FileHandle file{udfread_file_openat(dir.get(), entry.d_name)})
        item.size = static_cast<std::uint64_t>(std::max<std::int64_t>(udfread_file_size(file.get()), 0));
    }
    entries.push_back(std::move(item));
  }
  return true;
}

bool DiscImage::FolderExists(const std::string& folder) const {
  if (!udf_) return false;
  return FolderHandle(udfread_opendir(udf_, UdfPath(folder).c_str())) != nullptr;
}

std::string DiscImage::FolderFingerprint(const std::string& folder) const {
  if (!udf_) return {};
  const FolderHandle dir(udfread_opendir(udf_, UdfPath(folder).c_str()));
  if (!dir) return {};
  std::string fingerprint;
  bool hasFile = false;
  udfread_dirent entry{};
  for (std::size_t count = 0; count < ImageMaxFolderEntries && udfread_readdir(dir.get(), &entry); ++count) {
    fingerprint += entry.d_name ? entry.d_name : "";
    fingerprint += entry.d_type == UDF_DT_DIR ? "/d" : "/f";
    if (entry.d_type != UDF_DT_DIR) {
      if (const FileHandle file{udfread_file_openat(dir.get(), entry.d_name)}) {
        hasFile = true;
        const std::int64_t size = udfread_file_size(file.get());
        fingerprint += std::to_string(size);
        // A small file may lie inside its entry, where it has no block (and
        // libudfread complains on standard error when asked for one): its
        // bytes tell it apart instead.
        if (size > static_cast<std::int64_t>(UdfBlock)) {
          fingerprint += '@';
          fingerprint += std::to_string(udfread_file_lba(file.get(), 0));
        } else {
          std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
          const ssize_t got = udfread_file_read(file.get(), bytes.data(), bytes.size());
          fingerprint += ':';
          fingerprint.append(bytes, 0, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
      }
    }
    fingerprint += '\0';
  }
  return hasFile ? fingerprint : std::string();
}

bool DiscImage::FileExists(const std::string& path) const { return FileSize(path) >= 0; }

std::int64_t DiscImage::FileSize(const std::string& path) const {
  ImageFile file;
  return file.Open(*this, path) ? file.Size() : -1;
}

bool DiscImage::ReadWholeFile(const std::string& path, std::string& contents) const {
  contents.clear();
  ImageFile file;
  if (!file.Open(*this, path) || file.Size() > ImageMaxWholeFile) return false;
  contents.resize(static_cast<std::size_t>(file.Size()));
  std::int64_t done = 0;
  while (done < file.Size()) {
    const std::int64_t got = file.Read(contents.data() + done, file.Size() - done);
    if (got <= 0) {
      contents.clear();
      return false;
    }
    done += got;
  }
  return true;
}

ImageFile::~ImageFile() { Close(); }

ImageFile::ImageFile(ImageFile&& other) noexcept
    : file_(other.file_), size_(other.size_), imageBlocks_(other.imageBlocks_), name_(std::move(other.name_)) {
  other.file_ = nullptr;
  other.size_ = 0;
}

ImageFile& ImageFile::operator=(ImageFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = other.file_;
    size_ = other.size_;
    imageBlocks_ = other.imageBlocks_;
    name_ = std::move(other.name_);
    other.file_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

bool ImageFile::Open(const DiscImage& image, const std::string& path) {
  Close();
  if (!image.udf_ || path.empty()) return false;
  FileHandle file(udfread_file_open(image.udf_, UdfPath(path).c_str()));
  if (!file) return false;
  // A folder opens as a file too; a size that no image can hold (libudfread
  // reads at most 2^32 blocks of a file) is a damaged entry.
  const std::int64_t size = udfread_file_size(file.get());
  constexpr std::int64_t MaxSize = static_cast<std::int64_t>(UINT32_MAX) * UdfBlock;
  const bool isFolder = FolderHandle(udfread_opendir(image.udf_, UdfPath(path).c_str())) != nullptr;
  if (isFolder || size < 0 || size > MaxSize) return false;
  file_ = file.release();
  size_ = size;
  imageBlocks_ = image.input_->blocks;
  name_ = image.DisplayPath(path);
  return true;
}

void ImageFile::Close() {
  if (file_) udfread_file_close(file_);
  file_ = nullptr;
  size_ = 0;
}

bool ImageFile::Seek(std::uint64_t position) {
  if (!file_ || position > static_cast<std::uint64_t>(size_)) return false;
  return udfread_file_seek(file_, static_cast<std::int64_t>(position), UDF_SEEK_SET) ==
         static_cast<std::int64_t>(position);
}

bool ImageFile::Covered(std::int64_t from, std::int64_t count) const {
  if (count <= 0) return true;
  // A file small enough to lie inside its own entry has no block of data.
  if (size_ <= static_cast<std::int64_t>(UdfBlock)) return true;
  const auto first = static_cast<std::uint32_t>(from / UdfBlock);
  const auto last = static_cast<std::uint32_t>((from + count - 1) / UdfBlock);
  for (std::uint32_t block = first; block <= last; ++block) {
    const std::uint32_t lba = udfread_file_lba(file_, block);
    if (lba == 0 || lba >= imageBlocks_) return false;
    if (block == last) break;
  }
  return true;
}

std::int64_t ImageFile::Read(void* buffer, std::int64_t count) {
  if (!file_ || count < 0) return -1;
  // Blocks that the file's extents do not cover would read as zeros, and
  // blocks past the image's end as other bytes: both are damage.
  const std::int64_t at = udfread_file_tell(file_);
  if (at < 0 || !Covered(at, std::min(count, size_ - at))) return -1;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t got = 0;
  // libudfread reads whole blocks straight into the buffer and stops at the
  // end of each stretch of the file; it is asked again for the rest. A read
  // that fails part-way counts as failed: the bytes after it are missing.
  while (got < count) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count - got, 1 << 30));
    const ssize_t n = udfread_file_read(file_, out + got, want);
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  if (got < count && udfread_file_tell(file_) < size_) return -1;
  return got;
}

}  // namespace sv
