#include "render/child_text.h"

#include <cstring>

#include <fmt/format.h>

#include "base/json.h"

namespace tv::render {

std::string command_text(const std::vector<std::string>& argv) {
  std::string out;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) out += ' ';
    out += base::json::quote(argv[i]);
  }
  return out;
}

std::string exit_text(const base::RunResult& r) {
  if (r.exit_code) return fmt::format("exit status: {}", *r.exit_code);
  if (r.signal) {
    // Only the names the system knows: a bare number is clearer than a guess.
    const char* abbrev = sigabbrev_np(*r.signal);
    std::string out = abbrev ? fmt::format("signal: {} (SIG{})", *r.signal, abbrev)
                             : fmt::format("signal: {}", *r.signal);
    if (r.core_dumped) out += " (core dumped)";
    return out;
  }
  return "exit status: unknown";
}

}  // namespace tv::render
