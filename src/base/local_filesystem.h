#pragma once
// Whether every change to a filesystem passes through this machine's kernel,
// so that inotify hears of it. Changes to network and FUSE mounts (NFS, SMB,
// sshfs, ...) can be made elsewhere, unheard.

namespace base {

// For the filesystem of the open descriptor `fd`; false when it cannot be
// told.
bool local_filesystem(int fd);

}  // namespace base
