#pragma once
// What a request may bring in its body. The HTTP library reads a body whole
// into memory before a route sees it, as long as the sender goes on: one
// request could fill the machine's memory. Only the folder engine's
// uploads (/storage/), which stream to disk under a signed address, may be
// longer than any route's request; a body of unknown length (chunked) is
// taken there only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace localbackend {

inline constexpr std::uint64_t kMaxRequestBody = 32u << 20;

struct BodyRefusal {
  int status;  // 411 or 413
  std::string reason;
};

// Why a request with these headers is refused before its body is read, or
// nothing.
std::optional<BodyRefusal> body_refusal(std::string_view path, const httplib::Headers& headers);

}  // namespace localbackend
