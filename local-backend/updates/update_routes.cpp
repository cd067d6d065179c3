// The update feed and the release archives it points at. The feed names the
// application's own version until a test places a release with
// POST /_control/release {"version": "...", "file": "<path of an archive>"};
// the archive is copied into the releases folder of the state and served
// from there under /releases/<its file name>. Nothing outside that folder is
// ever served: the route reads only a plain file name inside it. Damaged
// feeds come from scripted replies to GET /version.json.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/file_copy.h"
#include "base/fs.h"
#include "base/log.h"
#include "server.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBuiltInVersion = "0.10.29";

struct Release {
  std::string version = kBuiltInVersion;
  std::optional<fs::path> file;
};

std::mutex g_release_mu;
Release g_release;
fs::path g_releases_dir;

// A name the releases folder may hold: one component, not hidden.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string archive_name(const Release& r) {
  return r.file ? r.file->filename().string() : "Tessarvolde-linux.zip";
}

void feed(const httplib::Request&, httplib::Response& res, Context& ctx) {
  std::lock_guard lock(g_release_mu);
  send_json(res, 200,
            {{"version", g_release.version},
             {"download_url", ctx.base_url + "/releases/" + archive_name(g_release)}});
}

void archive(const httplib::Request& req, httplib::Response& res, Context&) {
  const std::string name = req.path.substr(std::string("/releases/").size());
  bool current = false;
  {
    std::lock_guard lock(g_release_mu);
    current = g_release.file && archive_name(g_release) == name;
  }
  if (!current || !plain_file_name(name)) return send_error(res, 404, "no such release");
  const fs::path file = g_releases_dir / name;
  if (fs::is_symlink(file)) return send_error(res, 404, "no such release");
  auto bytes = base::read_file(file, std::uint64_t{1} << 32);
  if (!bytes.ok()) return send_error(res, 404, "release file unreadable");
  res.set_content(std::move(*bytes), "application/zip");
}

void place_release(const httplib::Request& req, httplib::Response& res, Context&) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto version = string_member(*body, "version");
  auto file = string_member(*body, "file");
  if (!version || !file) return send_error(res, 400, "version and file are required");
  const fs::path source(*file);
  const std::string name = source.filename().string();
  if (!plain_file_name(name)) return send_error(res, 400, "file must name an archive");
  std::lock_guard lock(g_release_mu);
  // The archive as it is now, in the releases folder; a release named
  // before its archive exists is served once placed again.
  std::error_code ec;
  fs::create_directories(g_releases_dir, ec);
  const fs::path copy = g_releases_dir / name;
  fs::remove(copy, ec);
  if (fs::is_regular_file(source)) {
    if (auto copied = base::copy_regular_file(source, copy); !copied)
      base::diag("local-backend", "release {} not copied: {}", *file, copied.error().chain());
  }
  g_release = Release{*version, source};
  send_json(res, 200, {{"ok", true}, {"name", archive_name(g_release)}});
}

}  // namespace

void add_update_routes(Router& router, const fs::path& releases_dir) {
  g_releases_dir = releases_dir;
  router.add("GET", "/version.json", feed);
  router.add_prefix("GET", "/releases/", archive);
  router.add("POST", "/_control/release", place_release);
}

}  // namespace localbackend
