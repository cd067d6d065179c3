/*
 * Judges a request's body by its path and headers alone; the first rule that applies decides.
 */
#include "serving/request_bodies.h"

#include <charconv>

namespace localbackend {

std::optional<BodyRefusal> body_refusal(std::string_view path, const httplib::Headers& headers) {
  if (path.starts_with("/storage/")) return std::nullopt;
  // Checked before the length, so a request that carries both headers is refused.
  if (headers.count("Transfer-Encoding") > 0)
    return BodyRefusal{411, "a request body needs its Content-Length"};
  auto length = headers.find("Content-Length");
  if (length == headers.end()) return std::nullopt;
  // Exactly 33554432 bytes still pass; a number too big for 64 bits gets 413 as well.
  std::uint64_t bytes = 0;
  const std::string& text = length->second;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // A length the library itself cannot read is its to refuse.
  if (ec == std::errc::result_out_of_range || (ec == std::errc() && bytes > kMaxRequestBody))
    return BodyRefusal{413, "request body too large"};
  return std::nullopt;
}

}  // namespace localbackend
