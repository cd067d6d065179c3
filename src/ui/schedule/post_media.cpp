#include "ui/schedule/post_media.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/unicode.h"
#include "clips/exports.h"
#include "render/formats.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

struct ClipRef {
  std::string video;
  std::string clip;
};

std::string aspect_of(ExportFormat f) {
  switch (f) {
    case ExportFormat::Vertical:
      return "9 / 16";
    case ExportFormat::Square:
      return "1 / 1";
    case ExportFormat::Horizontal:
      break;
  }
  return "16 / 9";
}

// Read without creating anything: a reference from the backend may name a
// clip that is not (or no longer) on this machine.
std::optional<ExportsFile> read_exports(const fs::path& clip_folder) {
  auto bytes = base::read_file(clip_folder / "exports.json");
  if (!bytes) return std::nullopt;
  auto parsed = parse_exports_file(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

// The names are plain (checked where they come from), and the workspace's
// folder is found once per decision: finding it reads the preferences, which
// a scan of thousands of clip folders would otherwise do once per folder.
fs::path clip_folder(const fs::path& workspace, const ClipRef& ref) {
  return workspace / "clips" / ref.video / ref.clip;
}

// A synced exports.json may name any file: only one inside the workspace is
// offered to the page.
bool inside(const fs::path& file, const fs::path& root) {
  if (!file.is_absolute() || base::has_dot_components(file)) return false;
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

struct LocalExport {
  std::string src;
  std::string aspect;
  ExportFormat format = ExportFormat::Horizontal;
};

std::optional<LocalExport> newest_local_export(const ClipRef& ref, const fs::path& workspace) {
  auto file = read_exports(clip_folder(workspace, ref));
  if (!file) return std::nullopt;
  const ExportRecord* best = nullptr;
  fs::path best_path;
  for (const auto& rec : file->exports) {
    const fs::path resolved = resolve_export_path(rec.path);
    std::error_code ec;
    if (!inside(resolved, workspace) || !fs::is_regular_file(resolved, ec)) continue;
    // Texts compared byte for byte; on equal texts the later record wins.
    if (!best || !(rec.exported_at < best->exported_at)) {
      best = &rec;
      best_path = resolved;
    }
  }
  if (!best) return std::nullopt;
  return LocalExport{"/videos/" + base::percent_encode(base::text::lossy_utf8(best_path.string())),
                     aspect_of(best->format), best->format};
}

// The clip whose export was uploaded under each storage key, the first in
// folder order winning; built once, on the first post that needs it.
class ExportKeyIndex {
 public:
  explicit ExportKeyIndex(const std::optional<fs::path>& workspace) : workspace_(workspace) {}

  std::optional<ClipRef> find(const std::string& key) {
    if (!built_) build();
    auto it = by_key_.find(key);
    if (it == by_key_.end()) return std::nullopt;
    return it->second;
  }

 private:
  void build() {
    built_ = true;
    if (!workspace_) return;
    std::error_code ec;
    fs::directory_iterator videos(*workspace_ / "clips", ec);
    if (ec) return;
    for (const auto& v : videos) {
      const std::string video = v.path().filename().string();
      if (!v.is_directory(ec) || !base::text::is_valid_utf8(video)) continue;
      fs::directory_iterator clips(v.path(), ec);
      if (ec) continue;
      for (const auto& c : clips) {
        const std::string clip = c.path().filename().string();
        if (!c.is_directory(ec) || !base::text::is_valid_utf8(clip)) continue;
        auto file = read_exports(c.path());
        if (!file) continue;
        for (const auto& rec : file->exports) {
          if (rec.wasabi_key) by_key_.try_emplace(*rec.wasabi_key, ClipRef{video, clip});
        }
      }
    }
  }

  std::optional<fs::path> workspace_;
  bool built_ = false;
  std::map<std::string, ClipRef> by_key_;
};

std::optional<ClipRef> clip_reference(const ScheduledPost& p, ExportKeyIndex& index) {
  // The backend's references name folders: only plain names are taken.
  if (p.source_video_uuid && p.source_clip_uuid && base::is_single_component(*p.source_video_uuid) &&
      base::is_single_component(*p.source_clip_uuid))
    return ClipRef{*p.source_video_uuid, *p.source_clip_uuid};
  if (p.video_key) return index.find(*p.video_key);
  return std::nullopt;
}

PostMedia decide(const ScheduledPost& p, ExportKeyIndex& index, const std::optional<fs::path>& workspace) {
  PostMedia m;
  m.image_keys = p.image_keys.value_or(std::vector<std::string>{});
  std::optional<LocalExport> local;
  if (auto ref = clip_reference(p, index)) {
    m.cover = "/clip-covers/" + base::percent_encode(ref->video) + "/" + base::percent_encode(ref->clip);
    if (workspace) local = newest_local_export(*ref, *workspace);
    if (local) {
      m.aspect = local->aspect;
      // The export's own picture: a 9:16 post's card is not drawn from the
      // clip's landscape cover (the route falls back to it when there is none).
      *m.cover += "/" + std::string(render::format_key(local->format));
    }
  }
  if (!m.image_keys.empty()) {
    m.kind = PostMedia::Kind::Images;
  } else if (local) {
    m.kind = PostMedia::Kind::LocalVideo;
    m.local_src = local->src;
  } else if (p.video_key) {
    m.kind = PostMedia::Kind::RemoteVideo;
    m.video_key = p.video_key;
  } else if (m.cover) {
    m.kind = PostMedia::Kind::Cover;
  }
  return m;
}

}  // namespace

std::vector<PostMedia> decide_post_media(const std::vector<ScheduledPost>& posts) {
  std::optional<fs::path> workspace;
  if (auto ws = workspace_dir()) workspace = *ws;
  ExportKeyIndex index(workspace);
  std::vector<PostMedia> out;
  out.reserve(posts.size());
  for (const auto& p : posts) out.push_back(decide(p, index, workspace));
  return out;
}

}  // namespace tv
