/*
 * Reads, changes and writes a clip's exports.json, and maps between stored paths and real files.
 * Appending and deleting hand a callback to update_exports_file, which takes the lock, reads, lets
 * the callback edit and then saves. Deletion compares paths after export_relpath has reduced both
 * sides, so records written under different library folders can name the same file.
 * resolve_export_path goes the other way and joins the relative form to the current workspace.
 */
#include "clips/exports.h"

#include "app/record_file.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/library/folders.h"

namespace tv {
namespace {

constexpr std::string_view kClipsMarker = "/clips/";

base::Result<std::filesystem::path> exports_json_path(std::string_view video_uuid,
                                                      std::string_view clip_uuid) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return folder.error();
  return *folder / "exports.json";
}

// `p` relative to `root` when it lies inside it, compared by components.
std::optional<std::filesystem::path> relative_inside(const std::filesystem::path& p,
                                                     const std::filesystem::path& root) {
  if (!p.is_absolute() || base::has_dot_components(p)) return std::nullopt;
  const auto rel = p.lexically_normal().lexically_relative(root.lexically_normal());
  // With root /w, /w/clips/a.mp4 gives clips/a.mp4, /w itself gives "." and /w2/a.mp4 gives
  // ../w2/a.mp4; the last two are not inside. A plain text prefix test would take /w2 for /w.
  if (rel.empty() || rel == "." || *rel.begin() == "..") return std::nullopt;
  return rel;
}

}  // namespace

void write_json(base::json::Writer& w, const ExportRecord& v) {
  w.begin_object();
  w.field("format", v.format);
  w.field("path", v.path);
  w.field("exported_at", v.exported_at);
  if (v.wasabi_key) w.field("wasabi_key", *v.wasabi_key);
  if (v.language) w.field("language", *v.language);
  w.end_object();
}

void read_json(const base::json::Obj& o, ExportRecord& v) {
  o.req("format", v.format);
  o.req("path", v.path);
  o.req("exported_at", v.exported_at);
  o.opt("wasabi_key", v.wasabi_key);
  o.opt("language", v.language);
}

void write_json(base::json::Writer& w, const ExportsFile& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("exports", v.exports);
  w.end_object();
}

void read_json(const base::json::Obj& o, ExportsFile& v) {
  o.req("version", v.version);
  o.req("exports", v.exports);
}

base::Result<ExportsFile> parse_exports_file(std::string_view text) {
  return base::json::read_record<ExportsFile>(text);
}

std::string serialize_exports_file(const ExportsFile& file) {
  return base::json::to_pretty(file);
}

std::optional<ExportsFile> read_exports_file(std::string_view video_uuid,
                                             std::string_view clip_uuid) {
  auto path = exports_json_path(video_uuid, clip_uuid);
  // An unknown clip folder, an unreadable file and a text that does not parse all give the same
  // empty answer, so callers cannot tell them apart.
  if (!path) return std::nullopt;
  auto bytes = base::read_file(*path);
  if (!bytes) return std::nullopt;
  auto parsed = parse_exports_file(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

base::Status update_exports_file(std::string_view video_uuid, std::string_view clip_uuid,
                                 const std::function<bool(ExportsFile&)>& change) {
  auto path = exports_json_path(video_uuid, clip_uuid);
  if (!path) return path.error();
  // Held until the function returns. If the file were read before locking, a record added by
  // another writer in between would be lost on saving.
  auto lock = base::lock_path(*path);
  ExportsFile file = read_exports_file(video_uuid, clip_uuid).value_or(ExportsFile{});
  if (!change(file)) return base::ok_status();
  // The lambda accepts a text exactly when parse_exports_file does, the same test that
  // read_exports_file applies.
  return save_record_file(*path, serialize_exports_file(file),
                          [](std::string_view text) { return parse_exports_file(text).ok(); });
}

base::Status append_export_record(std::string_view video_uuid, std::string_view clip_uuid,
                                  ExportRecord record) {
  record.path = export_relpath(record.path);
  return update_exports_file(video_uuid, clip_uuid, [&](ExportsFile& file) {
    file.exports.push_back(record);
    return true;
  });
}

std::string export_relpath(std::string_view path) {
  // A home folder may itself contain "/clips/"; inside the workspace the
  // components decide.
  if (!path.empty() && path.front() == '/') {
    if (auto workspace = workspace_dir()) {
      if (auto rel = relative_inside(std::filesystem::path(path), *workspace))
        return rel->generic_string();
    }
  }
  // In "/old/home/clips/v/c/a.mp4" the marker is found at 9, and cutting at 10 drops its slash to
  // give "clips/v/c/a.mp4". That result has no slash before "clips", so a second pass returns it
  // whole.
  const auto at = path.find(kClipsMarker);
  if (at == std::string_view::npos) return std::string(path);
  return std::string(path.substr(at + 1));
}

std::filesystem::path resolve_export_path(std::string_view stored) {
  // A path stored under another library folder is reduced first, so it leads to the same clip file
  // under the current one.
  const std::string rel = export_relpath(stored);
  auto workspace = workspace_dir();
  if (!workspace) return std::filesystem::path(stored);
  return *workspace / rel;  // an absolute form replaces the folder
}

base::Status delete_export(std::string_view video_uuid, std::string_view clip_uuid,
                           std::string_view path) {
  const std::string target = export_relpath(path);
  return update_exports_file(video_uuid, clip_uuid, [&](ExportsFile& file) {
    const auto workspace = workspace_dir();
    const auto before = file.exports.size();
    for (const auto& record : file.exports) {
      // Several records may name the file. The loop visits each, and once one has removed it the
      // later ones find nothing to do.
      if (export_relpath(record.path) != target) continue;
      const auto resolved = resolve_export_path(record.path);
      // Records come from synced files: whatever they say, only a file inside
      // the current workspace is ever deleted.
      if (!workspace || !relative_inside(resolved, *workspace)) {
        base::diag("exports", "refusing to delete {}: not inside the workspace", resolved.string());
        continue;
      }
      std::error_code ec;
      if (!std::filesystem::exists(resolved, ec)) continue;
      // remove also returns false without an error when the file has vanished since the check;
      // only a real error is logged.
      if (!std::filesystem::remove(resolved, ec) && ec)
        base::diag("exports", "rm {} failed: {}", resolved.string(), ec.message());
    }
    // Matching records go even when their file was already missing, so a stale entry can still be
    // cleared.
    std::erase_if(file.exports,
                  [&](const ExportRecord& r) { return export_relpath(r.path) == target; });
    // Nothing erased means false, and exports.json is not rewritten.
    return file.exports.size() != before;
  });
}

std::string utc_timestamp_now() {
  base::RunOptions opts;
  opts.argv = {"date", "-u", "+%Y-%m-%dT%H:%M:%SZ"};
  auto result = base::run(opts);
  if (!result || !result->success()) return "";
  // Trimming removes the newline that date prints after the time.
  return std::string(base::text::trim(base::text::lossy_utf8(result->out)));
}

}  // namespace tv
