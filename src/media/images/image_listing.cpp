#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <system_error>

#include "base/encoding.h"
#include "base/unicode.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/images/image_size.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kThumbSuffix = "-small.webp";
constexpr std::string_view kSidecarSuffix = ".json";

// What a stem's entries say. The image by its name alone: a path a group,
// each with its list of components, was most of a listing's peak.
struct Group {
  std::string image;  // the picture's file name; empty when the stem has none
  std::string ext;
  bool thumb = false;
};

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string image_url(std::string_view name) {
  return "/images/" + base::percent_encode(name);
}

// Folds one directory entry into the groups by stem.
void add_entry(std::map<std::string, Group>& groups, const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return;
  const std::string name = entry.path().filename().string();
  if (!base::text::is_valid_utf8(name)) return;
  if (ends_with(name, kThumbSuffix)) {
    std::string_view stem = name;
    while (ends_with(stem, kThumbSuffix)) stem.remove_suffix(kThumbSuffix.size());
    groups[std::string(stem)].thumb = true;
  } else if (ends_with(name, kSidecarSuffix)) {
    groups.try_emplace(name.substr(0, name.size() - kSidecarSuffix.size()));
  } else if (is_image_path(entry.path())) {
    const std::string stem = entry.path().stem().string();
    Group& g = groups[stem];
    g.image = name;
    g.ext = base::text::to_lower(entry.path().extension().string().substr(1));
  }
}

std::optional<LibraryImage> make_row(const fs::path& dir, const std::string& stem,
                                     const Group& g) {
  const bool local = !g.image.empty();
  if (!local && !g.thumb) return std::nullopt;
  const ImageMeta meta = read_image_meta(dir / (local ? g.image : stem + std::string(kSidecarSuffix)));
  LibraryImage row;
  const std::string ext = !g.ext.empty() ? g.ext : !meta.orig_ext.empty() ? meta.orig_ext : "jpg";
  row.file_name = stem + "." + ext;
  row.path = dir / row.file_name;
  row.url = image_url(row.file_name);
  if (local) {
    std::error_code ec;
    const auto size = fs::file_size(row.path, ec);
    row.bytes = ec ? 0 : size;
  } else {
    row.bytes = meta.orig_bytes;
  }
  const std::string thumb_name = stem + std::string(kThumbSuffix);
  if (g.thumb) row.thumb_url = image_url(thumb_name);
  row.aspect = image_aspect(g.thumb ? dir / thumb_name : fs::path(row.path));
  row.imported_at = meta.imported_at;
  row.local = local;
  return row;
}

// Moves rows[order[i]] to i for every i, one cycle of the permutation at a
// time, holding a single row aside.
void put_in_order(std::vector<LibraryImage>& rows, std::vector<std::uint32_t> order) {
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    LibraryImage held = std::move(rows[i]);
    std::uint32_t at = i;
    while (order[at] != i) {
      const std::uint32_t from = order[at];
      rows[at] = std::move(rows[from]);
      order[at] = at;
      at = from;
    }
    rows[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace

std::vector<LibraryImage> list_images_in(const fs::path& dir) {
  std::map<std::string, Group> groups;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    add_entry(groups, *it);
  }
  // Each group goes as its row is made, so the two are not all held at once.
  std::vector<LibraryImage> rows;
  rows.reserve(groups.size());
  for (auto g = groups.begin(); g != groups.end(); g = groups.erase(g))
    if (auto row = make_row(dir, g->first, g->second)) rows.push_back(std::move(*row));
  // Positions are sorted, not rows: a stable sort of the rows themselves
  // takes a buffer of as many rows.
  std::vector<std::uint32_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&rows](std::uint32_t i, std::uint32_t k) {
    const LibraryImage& a = rows[i];
    const LibraryImage& b = rows[k];
    if (a.imported_at != b.imported_at) return a.imported_at > b.imported_at;
    return a.file_name < b.file_name;
  });
  put_in_order(rows, std::move(order));
  return rows;
}

std::vector<LibraryImage> list_images() {
  auto dir = images_dir();
  if (!dir.ok()) return {};
  return list_images_in(*dir);
}

}  // namespace tv
