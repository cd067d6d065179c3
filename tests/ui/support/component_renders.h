#pragma once
// How often a mounted component has rendered: what a tick or an edit
// redraws is checked against what it has to.

#include <string>

#include "reactive/component.h"
#include "reactive/mounted.h"

namespace tv::testing {

// The first mounted component called `name`, depth first (-1: none mounted).
inline int renders_of(const rx::MNode* node, const std::string& name) {
  if (!node) return -1;
  if (node->component && node->component->name() == name) return node->component->render_count;
  for (const auto& child : node->children) {
    if (const int n = renders_of(child.get(), name); n >= 0) return n;
  }
  return -1;
}

}  // namespace tv::testing
