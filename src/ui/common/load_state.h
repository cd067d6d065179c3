#pragma once
// What a page shows of something it loads: still loading, the load's error
// text, or the loaded value. One shape for every page, so each draws the
// three cases alike.

#include <string>
#include <utility>
#include <variant>

#include "ui/common/job_failure.h"

namespace tv {

namespace load {
struct Loading {
  bool operator==(const Loading&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace load

template <class T>
using LoadState = std::variant<load::Loading, load::Failed, T>;

// A finished blocking job giving a Result<T>, as a state.
template <class T, class J>
LoadState<T> load_result(J& joined) {
  if (auto failure = job_failure(joined)) return load::Failed{std::move(*failure)};
  return std::move(joined.value().value());
}

}  // namespace tv
