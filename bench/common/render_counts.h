#pragma once
// Which components rendered, by name: the difference between two counts
// says what one change of the screen redrew.

#include <map>
#include <string>

#include <fmt/format.h>

#include "reactive/reactive.h"

namespace tv::bench {

using RenderCounts = std::map<std::string, int>;

inline void count_renders(const rx::MNode* n, RenderCounts& out) {
  if (!n) return;
  if (n->component) out[n->component->name()] += n->component->render_count;
  for (const auto& c : n->children) count_renders(c.get(), out);
}

// Every mounted component's renders so far.
inline RenderCounts renders_by_component(rx::Runtime& rt) {
  RenderCounts out;
  count_renders(rt.root(), out);
  return out;
}

// "Name xN, ..." for the components that rendered between the two counts,
// each divided by `per` (1: the plain count).
inline std::string renders_since(const RenderCounts& before, const RenderCounts& after, double per = 1) {
  std::string out;
  for (const auto& [name, n] : after) {
    const auto it = before.find(name);
    const int d = n - (it == before.end() ? 0 : it->second);
    if (d > 0) out += fmt::format("{}{} x{:g}", out.empty() ? "" : ", ", name, d / per);
  }
  return out.empty() ? "none" : out;
}

}  // namespace tv::bench
