// The update feed and the release archives it points at. The feed names the
// application's own version until a test places a release with
// POST /_control/release {"version": "...", "file": "<path of an archive>"};
// the archive is then served under /releases/<its file name>. Damaged feeds
// come from scripted replies to GET /version.json.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "base/fs.h"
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
  std::optional<fs::path> file;
  {
    std::lock_guard lock(g_release_mu);
    if (g_release.file && archive_name(g_release) == name) file = g_release.file;
  }
  if (!file) return send_error(res, 404, "no such release");
  auto bytes = base::read_file(*file);
  if (!bytes.ok()) return send_error(res, 404, "release file unreadable");
  res.set_content(std::move(*bytes), "application/zip");
}

void place_release(const httplib::Request& req, httplib::Response& res, Context&) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto version = string_member(*body, "version");
  auto file = string_member(*body, "file");
  if (!version || !file) return send_error(res, 400, "version and file are required");
  std::lock_guard lock(g_release_mu);
  g_release = Release{*version, fs::path(*file)};
  send_json(res, 200, {{"ok", true}, {"name", archive_name(g_release)}});
}

}  // namespace

void add_update_routes(Router& router) {
  router.add("GET", "/version.json", feed);
  router.add_prefix("GET", "/releases/", archive);
  router.add("POST", "/_control/release", place_release);
}

}  // namespace localbackend
