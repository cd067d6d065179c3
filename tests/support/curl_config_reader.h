#pragma once
// Reads back the config text the curl runner writes to curl's standard
// input, the way curl reads it: `option = "value"` lines with curl's escapes.
// Header-only and free of the test framework, so that the fuzz targets can
// check the same thing.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct CurlConfigLine {
  std::string option;
  std::string value;
  std::size_t bytes = 0;  // the line's length as written
  bool well_formed = false;
};

inline std::vector<CurlConfigLine> read_curl_config(std::string_view config) {
  std::vector<CurlConfigLine> lines;
  while (!config.empty()) {
    const auto nl = config.find('\n');
    const std::string_view text = config.substr(0, nl);
    config.remove_prefix(nl == config.npos ? config.size() : nl + 1);
    CurlConfigLine line;
    line.bytes = text.size();
    const auto eq = text.find(" = \"");
    if (eq != text.npos && text.size() >= eq + 5 && text.back() == '"') {
      line.option = std::string(text.substr(0, eq));
      line.well_formed = true;
      const std::string_view quoted = text.substr(eq + 4, text.size() - eq - 5);
      for (std::size_t i = 0; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '"') line.well_formed = false;  // a quote must come escaped
        if (c == '\\') {
          if (++i == quoted.size()) {
            line.well_formed = false;
            break;
          }
          c = quoted[i];
          c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == 'v' ? '\v' : c;
        }
        line.value += c;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The values of one option, in order.
inline std::vector<std::string> curl_config_values(std::string_view config, std::string_view option) {
  std::vector<std::string> values;
  for (auto& line : read_curl_config(config))
    if (line.option == option) values.push_back(std::move(line.value));
  return values;
}

}  // namespace testsupport
