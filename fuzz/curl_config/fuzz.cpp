// What every backend call hands curl on its standard input: headers (with
// tokens from backend replies), the URL and a JSON body (with titles, notes
// and transcripts the user or the model wrote). Whatever they hold, curl
// reads back exactly the headers and URL without line breaks and exactly the
// body, no body piece makes curl read a file, and no line passes curl's limit.
// Input: a header's length and the URL's (one byte each), then the header,
// the URL and the body.

#include <cstdint>
#include <string>

#include "app/backend/curl_command.h"
#include "fuzz/support/fuzz_support.h"
#include "tests/support/curl_config_reader.h"

namespace {

using tv::fuzz::require;

constexpr std::size_t kCurlLineLimit = 100 * 1024;

std::string without_line_breaks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::Input in(data, size);
  const auto header_bytes = in.take_u64(1);
  const auto url_bytes = in.take_u64(1);
  std::string_view rest = in.rest();
  const std::string header(rest.substr(0, header_bytes));
  rest.remove_prefix(std::min<std::size_t>(header_bytes, rest.size()));
  const std::string url(rest.substr(0, url_bytes));
  rest.remove_prefix(std::min<std::size_t>(url_bytes, rest.size()));

  tv::CurlRequest request;
  request.options = {"-sS"};
  request.headers = {"Authorization: Bearer " + header, "Content-Type: application/json"};
  request.url = url;
  request.body = std::string(rest);
  auto cmd = tv::build_curl_command(request);
  if (!cmd.ok()) return 0;
  require(!request.body->starts_with('@') && request.body->find('\0') == std::string::npos,
          "only a file-naming or NUL body is refused, or one with an overlong run of '@'");

  std::vector<std::string> headers;
  std::string body, url_read;
  for (const auto& line : testsupport::read_curl_config(cmd->config)) {
    require(line.well_formed, "every line is option = \"value\"");
    require(line.bytes < kCurlLineLimit, "every line within curl's limit");
    if (line.option == "header") {
      headers.push_back(line.value);
    } else if (line.option == "json") {
      require(!line.value.starts_with('@'), "no body piece names a file");
      body += line.value;
    } else {
      require(line.option == "url", "only headers, body pieces and the URL");
      url_read = line.value;
    }
  }
  require(headers.size() == 3 && headers[0] == without_line_breaks(request.headers[0]),
          "the headers as given, without line breaks");
  require(url_read == without_line_breaks(url), "the URL as given, without line breaks");
  require(body == *request.body, "the body byte for byte");
  return 0;
}
