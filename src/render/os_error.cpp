#include "render/os_error.h"

#include <cstring>

#include <fmt/format.h>

namespace tv::render {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, err);
}

base::Error os_error(std::string message, int err) {
  return base::Error(std::move(message), base::Error(os_error_text(err)));
}

base::Error os_error(std::string message, const base::Error& cause) {
  if (cause.os_error() != 0) return os_error(std::move(message), cause.os_error());
  return cause.wrap(std::move(message));
}

}  // namespace tv::render
