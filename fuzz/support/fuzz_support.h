#pragma once
// What every fuzz target shares: readers print on bad input by design, which
// would bury the fuzzer's own output, so diagnostics go nowhere; a property
// that fails aborts, which the fuzzer (or the corpus replay) reports with the
// input that showed it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/log.h"

namespace tv::fuzz {

inline const bool kQuietDiagnostics = (base::set_diag_sink([](std::string_view) {}), true);

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A property every input must keep; a failure is a finding.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// Whatever a reader accepts, its writer must write so that the reader takes it
// back unchanged; otherwise one save turns a readable record into a damaged one.
template <class T, class Parse>
void require_round_trip(const T& value, Parse parse, const char* what) {
  auto again = parse(base::json::to_pretty(value));
  require(again.ok(), what);
  require(*again == value, what);
}

// Takes leading bytes as small parameters and leaves the rest as text.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t take_u64(std::size_t bytes = 8) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes && size_ > 0; ++i, ++data_, --size_) v = (v << 8) | *data_;
    return v;
  }
  std::string_view rest() const { return text_of(data_, size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace tv::fuzz
