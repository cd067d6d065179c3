#pragma once
// The team backend a user's account uses, kept in one file of the
// application-support folder ("backend-settings.txt"), so that a start
// without the environment (a mailed sign-in link the system opens, a desktop
// launcher) reaches the same backend as a start from a terminal that sets
// it. The environment wins over the file; without either the program uses
// its built-in origin.
//
// The file holds lines `NAME=value`: TESSARVOLDE_BACKEND_URL (an http:// or
// https:// origin) and TESSARVOLDE_CA_FILE (an absolute path). Lines that
// are blank or start with '#' are skipped. The value is the rest of the line
// as written, without quotes, blanks at its ends trimmed. The file is the
// user's own but read as untrusted text: a line that is none of these, or a
// value that does not fit, is left out and said once at start;
// a file that is not small UTF-8 text is left out whole.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

inline constexpr std::string_view kBackendSettingsFile = "backend-settings.txt";
inline constexpr std::string_view kCaFileEnv = "TESSARVOLDE_CA_FILE";

struct BackendSettings {
  std::optional<std::string> backend_url;  // without a trailing slash
  std::optional<std::filesystem::path> ca_file;
  // One line per line left out: "line 3: ...".
  std::vector<std::string> problems;
};

// The settings of a file's text.
BackendSettings parse_backend_settings(std::string_view text);

// Where the file is: the application-support folder's backend-settings.txt.
std::optional<std::filesystem::path> backend_settings_path();

// The file's settings; none when it is missing. Read anew on every call
// (a few hundred bytes), so that an edit counts from the next call.
BackendSettings read_backend_settings();

}  // namespace tv
