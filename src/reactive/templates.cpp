/*
 * Reduces a mounted subtree to a key for its structure and lists of its variable parts, then
 * decides by that key whether it is built directly or cloned. `take_shape` fills a `ShapeOf` by a
 * depth-first walk, and `Templates::use` looks up its key. The `ShapeOf` points into the nodes, so
 * it must be used before they change or go.
 */
#include "reactive/templates.h"

#include "reactive/mounted.h"

namespace tv::rx {
namespace {

// Length-prefixed, so that no name or markup can be mistaken for structure.
void put(std::string& key, std::string_view s) {
  // "ab", "c" gives `2:ab1:c`, while "a", "bc" gives `1:a2:bc`.
  key += std::to_string(s.size());
  key += ':';
  key += s;
}

struct Walk {
  ShapeOf& out;
  int index = 0;

  bool node(const MNode& n) {
    if (n.is_portal()) return false;  // its content goes elsewhere
    if (!n.is_dom()) {
      for (const auto& c : n.children)
        if (!node(*c)) return false;
      return true;
    }
    // Ids must have no gaps: with base 40, the third node must be 42.
    if (index >= Templates::kMaxNodes || n.id != out.base + index) return false;
    const int at = index++;
    if (n.kind == ElKind::Text) {
      out.key += 'T';
      out.texts.push_back(&n.str);
      return true;
    }
    out.key += 'E';
    put(out.key, n.tag);
    // Input state stays out of the key, so rows that differ only in it share a template.
    if (n.shown_value || n.seed_value || n.shown_checked || n.seed_checked)
      out.inputs.emplace_back(at, &n);
    for (const auto& [name, value] : n.attrs) {
      out.key += 'a';
      put(out.key, name);
      out.attr_values.push_back(&value);
      out.attr_slots.push_back({at, &name});
    }
    for (const auto& l : n.listeners) {
      out.key += 'l';
      put(out.key, l.event);
      out.key += std::to_string(l.flags);
    }
    if (n.raw_html || n.raw_text) {
      const std::string& raw = *n.raw;
      if (raw.size() > Templates::kMaxRawBytes) return false;
      out.key += n.raw_html ? 'h' : 'x';
      put(out.key, raw);
      return true;
    }
    out.key += '(';
    for (const auto& c : n.children)
      if (!node(*c)) return false;
    out.key += ')';
    return true;
  }
};

}  // namespace

bool take_shape(const MNode& n, ShapeOf& out) {
  if (n.kind != ElKind::Element) return false;
  out = ShapeOf{};
  out.base = n.id;
  Walk walk{out};
  return walk.node(n);
}

Templates::Use Templates::use(const ShapeOf& shape, bool may_reset) {
  Use use;
  auto it = shapes_.find(shape.key);
  if (it == shapes_.end()) {
    if (shapes_.size() >= kMaxShapes && !may_reset) return use;
    if (shapes_.size() >= kMaxShapes) {
      shapes_.clear();
      use.reset = true;
    }
    shapes_.emplace(shape.key, Entry{});
    return use;
  }
  Entry& e = it->second;
  // An id of 0 marks a shape inserted once so far.
  if (e.id == 0) {
    // Seen before: from now on it is cloned, with this instance as the model.
    e.id = next_id_++;
    e.defaults.reserve(shape.attr_values.size());
    for (const std::string* v : shape.attr_values) e.defaults.push_back(*v);
    use.define = true;
  }
  use.id = e.id;
  use.defaults = &e.defaults;
  return use;
}

}  // namespace tv::rx
