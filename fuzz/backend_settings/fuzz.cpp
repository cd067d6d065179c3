// The backend settings file of the application-support folder, which the
// user edits by hand: any bytes give settings a curl run can be pointed at
// (an http(s) origin, an absolute path, neither holding a control
// character) and the lines left out, never a crash.

#include <cstdint>

#include "app/backend/backend_settings.h"
#include "fuzz/support/fuzz_support.h"

namespace {

bool has_control(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto settings = tv::parse_backend_settings(tv::fuzz::text_of(data, size));
  if (const auto& url = settings.backend_url) {
    tv::fuzz::require(url->starts_with("http://") || url->starts_with("https://"), "an http(s) address");
    tv::fuzz::require(!has_control(*url) && url->find(' ') == std::string::npos, "no blank or control");
    tv::fuzz::require(!url->ends_with('/'), "no trailing slash");
  }
  if (const auto& ca = settings.ca_file) {
    tv::fuzz::require(ca->is_absolute(), "an absolute path");
    tv::fuzz::require(!has_control(ca->string()), "no control character");
  }
  return 0;
}
