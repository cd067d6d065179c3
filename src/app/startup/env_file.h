#pragma once
// The optional `.env` file of a development checkout: variables for the
// program, found in the working directory or the nearest parent holding one.
// Whatever is wrong with the file (unreadable, binary, huge, malformed) is
// silently skipped, variables already set keep their values, and nothing is
// ever run: values are plain text, never expanded by a shell.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

// A file larger than this is not a settings file: it is ignored whole.
inline constexpr std::uintmax_t kMaxEnvFileBytes = 256 * 1024;

// The assignments of a `.env` text, in order. Accepts `KEY=value`, an
// `export ` prefix, single quotes (literal), double quotes (with the escapes
// backslash-n, -t, -quote, -backslash and -dollar), `#` comments on their own line or after an unquoted value
// (preceded by white space), and blank lines. A line that is none of these
// (no `=`, a key that is not [A-Za-z_][A-Za-z0-9_]*, an unterminated quote,
// text after a closing quote) is skipped; the lines around it still count.
std::vector<std::pair<std::string, std::string>> parse_env_text(std::string_view text);

// `.env` in `start` or the nearest ancestor that has one (a regular file).
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// Finds the file from the working directory and sets each variable that is
// not set yet. Returns how many it set.
int load_env_file();

}  // namespace tv
