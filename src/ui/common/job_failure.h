#pragma once
// What a screen shows for a blocking job that failed: the pool's reason
// when the job gave no result ("join error: …"), else the job's own error.

#include <optional>
#include <string>

namespace tv {

template <class J>
std::optional<std::string> job_failure(J& joined) {
  if (!joined.ok()) return "join error: " + joined.error().message;
  if (!joined.value().ok()) return joined.value().error().message();
  return std::nullopt;
}

}  // namespace tv
