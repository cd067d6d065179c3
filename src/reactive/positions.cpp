// Positions in the page: where a node's page content starts, what follows
// it, and which element holds it. Fragments and components have no page
// node of their own; a portal's content lives in the layer.
#include <algorithm>

#include "reactive/runtime.h"

namespace tv::rx {

int Runtime::first_dom(const MNode* n) const {
  if (n->is_dom()) return n->id;
  if (n->is_portal()) return 0;
  for (const auto& c : n->children) {
    int id = first_dom(c.get());
    if (id) return id;
  }
  return 0;
}

int Runtime::next_dom_after(const MNode* n) const {
  for (;;) {
    const MNode* p = n->parent;
    if (!p) return 0;
    auto it = std::find_if(p->children.begin(), p->children.end(),
                           [n](const auto& c) { return c.get() == n; });
    for (++it; it != p->children.end(); ++it) {
      int id = first_dom(it->get());
      if (id) return id;
    }
    if (p->kind == ElKind::Element || p->is_portal()) return 0;
    n = p;
  }
}

int Runtime::end_of(const MNode* parent) const {
  if (parent->kind == ElKind::Element || parent->is_portal()) return 0;
  return next_dom_after(parent);
}

int Runtime::dom_parent_of(const MNode* n) const {
  for (const MNode* p = n->parent; p; p = p->parent) {
    if (p->kind == ElKind::Element) return p->id;
    if (p->is_portal()) return kLayerId;
  }
  return 0;
}

int Runtime::portal_owner_of(const MNode* n) const {
  for (const MNode* p = n->parent; p; p = p->parent) {
    if (p->kind == ElKind::Element) return kLayerId;  // not at the top of a portal
    if (p->is_portal()) return dom_parent_of(p);
  }
  return kLayerId;
}

}  // namespace tv::rx
