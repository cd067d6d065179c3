/*
 * Matches the filesystem's magic number against a fixed list; an unlisted type counts as not
 * local.
 */
#include "base/local_filesystem.h"

#include <linux/magic.h>
#include <sys/vfs.h>

namespace base {

bool local_filesystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  // Unsigned, since some magic numbers exceed a signed 32-bit value.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace base
