#pragma once
// Workspace-relative paths ("relpaths", '/'-separated): which ones sync
// touches, which are media, and the one gate every relpath from the network
// (sync rows, presign replies, realtime changes) passes before it is joined
// to a workspace folder.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tv {

// False for a hidden component (sync's own temporaries among them) and for
// unfinished downloads (".part", ".ytdl"; case-sensitive).
bool is_syncable_relpath(std::string_view relpath);

// An image directly in `images/` with a picture extension, not a thumbnail.
bool is_full_image(std::string_view relpath);

// Videos anywhere and full images: the large files that may live only in
// the cloud.
bool is_media_relpath(std::string_view relpath);

// A relpath that can only name something inside its workspace folder: not
// empty, not absolute, no empty, "." or ".." component, no backslash, no NUL.
bool is_safe_relpath(std::string_view relpath);

// `workspace_dir` joined with `relpath`, nothing when the relpath is unsafe.
std::optional<std::filesystem::path> join_relpath(const std::filesystem::path& workspace_dir,
                                                  std::string_view relpath);

}  // namespace tv
