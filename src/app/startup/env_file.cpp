/*
 * Finds the nearest ".env" file at or above the working directory and adds its settings to the
 * process environment. load_env_file does the finding, checking and setting, while parse_env_text
 * turns the text into pairs and drops lines it cannot read. Variables already set are left alone.
 * Since setenv must not run while other threads read the environment, loading belongs before any
 * thread starts.
 */
#include "app/startup/env_file.h"

#include <cstdlib>
#include <system_error>

#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// ASCII letters, digits and underscores, with no digit in front: "A_1" passes, "1A" and "A-B" do
// not.
bool is_key(std::string_view key) {
  if (key.empty()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

// Counting '\r' as blank lets files with CRLF line ends parse like others.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only white space or a comment may follow a closing quote.
bool only_comment_after(std::string_view rest) {
  rest = trim_blanks(rest);
  return rest.empty() || rest.front() == '#';
}

// An empty result means a malformed value, and the caller drops the line; an empty string is a
// valid value, as in "KEY=".
std::optional<std::string> parse_value(std::string_view raw) {
  std::string_view v = trim_blanks(raw);
  if (v.empty()) return std::string();
  // Single quotes keep everything literally, backslashes included, up to the next single quote: 'a
  // #b' # note gives a #b.
  if (v.front() == '\'') {
    const auto close = v.find('\'', 1);
    if (close == std::string_view::npos || !only_comment_after(v.substr(close + 1)))
      return std::nullopt;
    return std::string(v.substr(1, close - 1));
  }
  if (v.front() == '"') {
    std::string out;
    for (std::size_t i = 1; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '"') {
        if (!only_comment_after(v.substr(i + 1))) return std::nullopt;
        return out;
      }
      if (c == '\\' && i + 1 < v.size()) {
        // Stepping past the escaped character here keeps \" from ending the value. An unknown
        // escape such as \q keeps its backslash.
        const char n = v[++i];
        switch (n) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case '"': case '\\': case '$': out += n; break;
          default: out += '\\'; out += n; break;
        }
        continue;
      }
      out += c;
    }
    return std::nullopt;  // unterminated
  }
  // Unquoted: a comment starts at a '#' that follows white space.
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] == '#' && is_blank(v[i - 1])) return std::string(trim_blanks(v.substr(0, i)));
  return std::string(v);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_env_text(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#') continue;
    // The blank after the word is required, so "exported=1" and "export=1" stay ordinary keys.
    if (line.starts_with("export") && line.size() > 6 && is_blank(line[6]))
      line = trim_blanks(line.substr(7));
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, eq));
    if (!is_key(key)) continue;
    auto value = parse_value(line.substr(eq + 1));
    // A NUL would cut the value short in the environment.
    if (!value || value->find('\0') != std::string::npos) continue;
    out.emplace_back(std::string(key), std::move(*value));
  }
  return out;
}

std::optional<fs::path> find_env_file(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::nullopt;
  while (true) {
    const fs::path candidate = dir / ".env";
    // A directory named ".env" does not count and the search goes on upwards.
    if (fs::is_regular_file(fs::status(candidate, ec))) return candidate;
    // The root is its own parent, which ends the loop.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

int load_env_file() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return 0;
  const auto file = find_env_file(cwd);
  if (!file) return 0;
  const auto size = fs::file_size(*file, ec);
  // Checked before reading, so an oversized file is never loaded into memory.
  if (ec || size > kMaxEnvFileBytes) return 0;
  auto text = base::read_file(*file);
  if (!text.ok()) return 0;
  // A binary file is not a settings file.
  if (text->find('\0') != std::string::npos || !base::text::is_valid_utf8(*text)) return 0;
  int set = 0;
  for (const auto& [key, value] : parse_env_text(*text)) {
    // This also settles duplicates: with A=1 and then A=2, the first is set and the second finds
    // it there, so A stays 1 and counts once.
    if (std::getenv(key.c_str())) continue;
    if (::setenv(key.c_str(), value.c_str(), 0) == 0) ++set;
  }
  return set;
}

}  // namespace tv
