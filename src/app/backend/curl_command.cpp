#include "app/backend/curl_command.h"

#include <algorithm>
#include <optional>

#include "app/backend/team_ca.h"

namespace tv {
namespace {

// Well below curl's 100 KiB line limit even when every byte needs escaping.
constexpr std::size_t kBodyPieceBytes = 32 * 1024;

// Header values and URLs come partly from backend replies (tokens); a line
// break in them would add headers of the backend's choosing.
std::string without_line_breaks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

// A piece grows past kBodyPieceBytes only to step over a run of '@', which
// needs no escaping: still below curl's line limit.
constexpr std::size_t kMaxPieceBytes = 96 * 1024;

// Cuts the body so that no piece starts with '@' (curl would read the file
// the rest of the piece names). A cut moves back to before a run of '@'; when
// the run fills the rest of the piece, the piece takes the whole run instead.
// Nothing when a run is too long for one line.
std::optional<std::vector<std::string_view>> body_pieces(std::string_view body) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;  // never at an '@': the body does not start with one
  while (pos < body.size()) {
    std::size_t end = std::min(body.size(), pos + kBodyPieceBytes);
    while (end < body.size() && end > pos + 1 && body[end] == '@') --end;
    if (end < body.size() && body[end] == '@') {
      end = std::min(body.find_first_not_of('@', end), body.size());
      if (end - pos > kMaxPieceBytes) return std::nullopt;
    }
    pieces.push_back(body.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

void add_line(std::string& config, std::string_view option, std::string_view value) {
  config += option;
  config += " = ";
  config += curl_config_quote(value);
  config += '\n';
}

}  // namespace

std::string curl_config_quote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        out.push_back(c);
    }
  }
  out += '"';
  return out;
}

base::Result<CurlCommand> build_curl_command(const CurlRequest& request) {
  if (request.body &&
      (request.body->starts_with('@') || request.body->find('\0') != std::string::npos)) {
    return base::Error("request body is not JSON text");
  }
  CurlCommand cmd;
  cmd.argv.push_back("curl");
  cmd.argv.insert(cmd.argv.end(), request.options.begin(), request.options.end());
  cmd.argv.push_back("--config");
  cmd.argv.push_back("-");

  std::vector<std::string_view> pieces;
  if (request.body) {
    auto cut = body_pieces(*request.body);
    if (!cut) return base::Error("request body has a run of '@' too long for one config line");
    pieces = std::move(*cut);
  }
  for (const auto& header : request.headers)
    add_line(cmd.config, "header", without_line_breaks(header));
  if (request.body) {
    add_line(cmd.config, "header", "Accept: */*");
    if (request.body->empty()) add_line(cmd.config, "json", "");
    for (auto piece : pieces) add_line(cmd.config, "json", piece);
  }
  for (const auto& [option, value] : team_ca_curl_options()) add_line(cmd.config, option, value);
  add_line(cmd.config, "url", without_line_breaks(request.url));
  return cmd;
}

}  // namespace tv
