/*
 * Finds, reads and parses the user's NAME=value text into an optional backend address and CA path.
 * read_backend_settings gets the location from backend_settings_path, screens the bytes, then
 * hands them to parse_backend_settings, which keeps nothing between calls. Failures are not
 * returned as errors: they become entries in `problems`, or an empty result when there is no
 * folder or no file.
 */
#include "app/backend/backend_settings.h"

#include <fmt/format.h>

#include "app/workspaces.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Two settings and their comments fit in far less; anything larger is not
// this file.
constexpr std::uint64_t kMaxSettingsBytes = 16 * 1024;

// The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and count
// as control characters.
bool plain_text(std::string_view value) {
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// An http(s) origin: a host and maybe a port, no path, no blanks.
bool is_origin(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) rest = url.substr(8);
  else if (url.starts_with("http://")) rest = url.substr(7);
  else return false;
  return !rest.empty() && rest.find_first_of("/?#@ \\") == std::string_view::npos;
}

}  // namespace

BackendSettings parse_backend_settings(std::string_view text) {
  BackendSettings settings;
  int number = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = base::text::trim(text.substr(0, nl));
    // A last line without a newline empties `text`, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits, so TESSARVOLDE_CA_FILE=/a=b.pem keeps the path /a=b.pem.
    const auto eq = line.find('=');
    auto problem = [&](std::string_view why) {
      settings.problems.push_back(fmt::format("line {}: {}", number, why));
    };
    if (eq == std::string_view::npos) {
      problem("not NAME=value");
      continue;
    }
    const std::string_view name = base::text::trim(line.substr(0, eq));
    std::string_view value = base::text::trim(line.substr(eq + 1));
    if (!plain_text(value)) {
      problem(fmt::format("the value of {} holds a control character", name));
    } else if (name == "TESSARVOLDE_BACKEND_URL") {
      while (value.ends_with('/')) value.remove_suffix(1);
      if (is_origin(value)) settings.backend_url = std::string(value);
      else problem("TESSARVOLDE_BACKEND_URL must be an http:// or https:// address without a path");
    } else if (name == kCaFileEnv) {
      // A relative path would change meaning with the working directory of each start.
      if (fs::path(value).is_absolute()) settings.ca_file = fs::path(value);
      else problem("TESSARVOLDE_CA_FILE must be an absolute path");
    } else {
      problem("only TESSARVOLDE_BACKEND_URL and TESSARVOLDE_CA_FILE are read here");
    }
  }
  return settings;
}

std::optional<fs::path> backend_settings_path() {
  auto dir = app_support_dir();
  if (!dir.ok()) return std::nullopt;
  return *dir / kBackendSettingsFile;
}

BackendSettings read_backend_settings() {
  const auto path = backend_settings_path();
  if (!path) return {};
  auto text = base::read_file(*path, kMaxSettingsBytes);
  if (!text.ok()) {
    if (base::is_missing_file(text.error())) return {};
    return {.problems = {fmt::format("cannot be read: {}", text.error().chain())}};
  }
  // NUL is valid UTF-8, so it needs its own search.
  if (text->find('\0') != std::string::npos || !base::text::is_valid_utf8(*text))
    return {.problems = {"not a text file: left out"}};
  return parse_backend_settings(*text);
}

}  // namespace tv
