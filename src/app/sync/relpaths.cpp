/*
 * Decides from the text of a relpath alone, without touching the disk, what sync may do with it.
 * One rule tells whether the path can be placed under the workspace folder, another whether the
 * file takes part in sync, a third whether it is media, which realtime changes do not download.
 * The rules are independent: passing one says nothing about the others.
 */
#include "app/sync/relpaths.h"

#include <array>

#include <string>

namespace tv {
namespace {

// The text after the last '.', or the whole text when there is none.
std::string_view extension_of(std::string_view text) {
  // Works on the whole path, so a dot in a folder name can be the last one: "a.mp4/notes" gives
  // "mp4/notes", which matches no list.
  auto dot = text.rfind('.');
  return dot == std::string_view::npos ? text : text.substr(dot + 1);
}

// `exts` must be in lower case, as only the text is folded: "Clip.MOV" matches "mov".
template <std::size_t N>
bool lower_ext_in(std::string_view text, const std::array<std::string_view, N>& exts) {
  std::string ext(extension_of(text));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (auto e : exts)
    if (ext == e) return true;
  return false;
}

constexpr std::array<std::string_view, 10> kImageExts = {"jpg",  "png",  "gif",  "tif",  "bmp",
                                                         "jpeg", "webp", "heic", "heif", "tiff"};
constexpr std::array<std::string_view, 5> kVideoExts = {"mp4", "mov", "m4v", "mkv", "webm"};
constexpr std::string_view kImagesFolder = "images/";

}  // namespace

// A leading dot in any part excludes the path, so "notes/.cache/a.md" is out just like ".cache".
bool is_syncable_relpath(std::string_view relpath) {
  std::string_view rest = relpath;
  while (true) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part.front() == '.') return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return !relpath.ends_with(".part") && !relpath.ends_with(".ytdl");
}

bool is_full_image(std::string_view relpath) {
  if (!relpath.starts_with(kImagesFolder) || relpath.size() <= 6) return false;
  std::string_view rest = relpath.substr(kImagesFolder.size());
  // Only files directly in the folder count: "images/cat.png" does, "images/old/cat.png" and
  // "images/cat-small.webp" do not.
  if (rest.find('/') != std::string_view::npos) return false;
  if (relpath.ends_with("-small.webp")) return false;
  return lower_ext_in(rest, kImageExts);
}

bool is_media_relpath(std::string_view relpath) {
  return lower_ext_in(relpath, kVideoExts) || is_full_image(relpath);
}

bool is_safe_relpath(std::string_view relpath) {
  if (relpath.empty() || relpath.front() == '/') return false;
  if (relpath.find('\\') != std::string_view::npos) return false;
  if (relpath.find('\0') != std::string_view::npos) return false;
  std::string_view rest = relpath;
  while (true) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    // Empty parts are refused too, which rules out "a//b" and "a/". A name that merely starts with
    // dots, such as "..a", passes.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

std::optional<std::filesystem::path> join_relpath(const std::filesystem::path& workspace_dir,
                                                  std::string_view relpath) {
  // Checked before joining, because `/` with an absolute right-hand path would discard
  // `workspace_dir`.
  if (!is_safe_relpath(relpath)) return std::nullopt;
  return workspace_dir / std::filesystem::path(std::string(relpath));
}

}  // namespace tv
