// Mount points on Linux: statx says whether an entry is the root of a mount
// (from Linux 5.8 on), and before that its mount ID tells it from the folder
// above it.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/Mounts.h"

namespace sv {

namespace {

#ifndef STATX_ATTR_MOUNT_ROOT
constexpr unsigned long long STATX_ATTR_MOUNT_ROOT = 0x00002000;
#endif
#ifndef STATX_MNT_ID
constexpr unsigned STATX_MNT_ID = 0x00001000U;
#endif

}  // namespace

bool IsMountRootAt(int folder, const char* name) {
  struct statx info {};
  constexpr int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
  if (::statx(folder, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &info) != 0) return false;
  if (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // The folder above, reached through the entry itself (which is no link).
  struct statx above {};
  const std::string parent = std::string(name) + "/..";
  if (::statx(folder, parent.c_str(), flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &above) != 0) return false;
  if (info.stx_dev_major != above.stx_dev_major || info.stx_dev_minor != above.stx_dev_minor) return true;
  if ((info.stx_mask & STATX_MNT_ID) && (above.stx_mask & STATX_MNT_ID)) return info.stx_mnt_id != above.stx_mnt_id;
  return false;
}

}  // namespace sv
