#include "desktop/url_handler.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "embedded/desktop_assets.h"

namespace tv::desktop {

namespace {

namespace fs = std::filesystem;

// Characters a path may hold without quoting in an Exec line. Anything else
// ASCII is, or may be, reserved there; bytes of non-ASCII characters are not.
bool plain_in_exec(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("/._+-,:@%").find(c) != std::string_view::npos;
}

// The path as one argument of an Exec line. Quoted only when it has to be:
// the generic opener of xdg-utils takes the first word of the line as the
// program as it stands, quotes included, and cannot run a quoted path.
// Inside quotes ", `, $ and \ take a backslash; '%' is doubled everywhere
// (field codes).
bool plain_exec_path(const std::string& path) {
  return !path.empty() && std::all_of(path.begin(), path.end(), plain_in_exec);
}

std::string exec_argument(const std::string& path) {
  const bool plain = plain_exec_path(path);
  std::string out = plain ? "" : "\"";
  for (char c : path) {
    if (!plain && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (!plain) out += '"';
  return out;
}

// The escapes of any string value of a desktop entry, applied after the
// Exec quoting: a backslash is doubled, and the line breaks and tab that would
// end or bend the line are written as escapes.
std::string escape_string_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    const char* escape = c == '\\'   ? "\\\\"
                         : c == '\n' ? "\\n"
                         : c == '\r' ? "\\r"
                         : c == '\t' ? "\\t"
                                     : nullptr;
    if (escape)
      out += escape;
    else
      out += c;
  }
  return out;
}

// Points the symbolic link `link` at `target`, replacing what was there in
// one rename; false when that cannot be done.
bool point_link(const fs::path& link, const fs::path& target) {
  std::error_code ec;
  if (fs::read_symlink(link, ec) == target) return true;
  fs::create_directories(link.parent_path(), ec);
  const fs::path temporary =
      link.parent_path() / fmt::format(".{}.{}.tmp", link.filename().string(), ::getpid());
  fs::remove(temporary, ec);
  fs::create_symlink(target, temporary, ec);
  if (ec) return false;
  fs::rename(temporary, link, ec);
  if (!ec) return true;
  fs::remove(temporary, ec);
  return false;
}

// What the Exec line names. xdg-open's generic fallback splits the line at
// blanks, so an executable whose path needs quotes (a space in it) is named
// through a link in the user's data folder whose own path needs none.
fs::path exec_target(const fs::path& executable, const fs::path& home) {
  if (plain_exec_path(executable.string())) return executable;
  const fs::path link = home / ".local/share/tessarvolde/bin/tessarvolde";
  if (plain_exec_path(link.string()) && point_link(link, executable)) return link;
  return executable;
}

}  // namespace

std::string url_handler_entry(const std::filesystem::path& executable) {
  std::string text(embedded::desktop_assets::find("desktop/tessarvolde.desktop").value_or(""));
  const std::string escaped = escape_string_value(exec_argument(executable.string()));
  auto at = text.find("@EXEC@");
  if (at != std::string::npos) text.replace(at, 6, escaped);
  return text;
}

base::Result<bool> install_url_handler(const std::filesystem::path& executable) {
  auto home = base::home_dir();
  if (!home) return base::Error("HOME not set");
  auto file = *home / ".local/share/applications/tessarvolde.desktop";
  // The entry names its icon; beside the user's own entries is where the
  // desktop looks for it.
  const auto icon_file = *home / ".local/share/icons/hicolor/scalable/apps/tessarvolde.svg";
  const std::string icon(embedded::desktop_assets::find("desktop/tessarvolde.svg").value_or(""));
  if (auto current_icon = base::read_file(icon_file); !current_icon.ok() || *current_icon != icon) {
    if (auto written = base::atomic_write_mkdirs(icon_file, icon); !written.ok())
      base::diag("deeplink", "icon: {}", written.error().chain());
  }
  std::string entry = url_handler_entry(exec_target(executable, *home));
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
