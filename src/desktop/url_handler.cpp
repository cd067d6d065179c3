#include "desktop/url_handler.h"

#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "embedded/desktop_assets.h"

namespace tv::desktop {

namespace {

// Exec= quoting of the desktop entry format: double quotes around the path,
// with ", `, $ and \ escaped by a backslash; '%' doubled (field codes).
std::string quote_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string url_handler_entry(const std::filesystem::path& executable) {
  std::string text(embedded::desktop_assets::find("desktop/tessarvolde.desktop").value_or(""));
  // The desktop entry format's own escaping of a string value: backslash doubled.
  std::string quoted = quote_exec(executable.string());
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  auto at = text.find("@EXEC@");
  if (at != std::string::npos) text.replace(at, 6, escaped);
  return text;
}

base::Result<bool> install_url_handler(const std::filesystem::path& executable) {
  auto home = base::home_dir();
  if (!home) return base::Error("HOME not set");
  auto file = *home / ".local/share/applications/tessarvolde.desktop";
  std::string entry = url_handler_entry(executable);
  auto current = base::read_file(file);
  if (current.ok() && *current == entry) return false;
  TV_TRY(base::atomic_write_mkdirs(file, entry));
  if (base::find_program("xdg-mime")) {
    auto st = base::spawn_detached(
        {"xdg-mime", "default", "tessarvolde.desktop", "x-scheme-handler/tessarvolde"});
    if (!st.ok()) base::diag("deeplink", "xdg-mime failed: {}", st.error().chain());
  }
  if (base::find_program("update-desktop-database")) {
    auto st = base::spawn_detached(
        {"update-desktop-database", (*home / ".local/share/applications").string()});
    if (!st.ok()) base::diag("deeplink", "update-desktop-database failed: {}", st.error().chain());
  }
  return true;
}

}  // namespace tv::desktop
