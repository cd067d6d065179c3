#pragma once
// The program's copy of what the page holds: one node per rendered element,
// text, fragment or component, with the ids the page knows them by.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reactive/element.h"

namespace tv::rx {

class ComponentInstance;

struct MNode {
  ElKind kind = ElKind::Empty;
  MNode* parent = nullptr;
  std::optional<std::string> key;
  int id = 0;  // page id of an element or text node

  // Elements.
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Listener> listeners;
  // What the element shows, as far as the program knows: the last value it set
  // or the page reported with an input event.
  std::optional<std::string> shown_value;
  std::optional<bool> shown_checked;
  // Uncontrolled seeds, sent only with the element's creation.
  std::optional<std::string> seed_value;
  std::optional<bool> seed_checked;
  std::string str;  // a text node's text
  SharedText raw;   // raw HTML or raw text of an element
  bool raw_html = false;
  bool raw_text = false;

  std::shared_ptr<RefState> ref;  // pointed at this element while it exists
  // A portal somewhere below, made with this node (its content is inserted
  // into the layer separately).
  bool has_portal = false;

  std::vector<std::unique_ptr<MNode>> children;  // a component's output is children[0]
  std::unique_ptr<ComponentInstance> component;

  MNode();
  ~MNode();
  // A portal's children live in the layer, not where the portal stands.
  bool is_portal() const { return kind == ElKind::Portal; }
  bool is_dom() const { return kind == ElKind::Element || kind == ElKind::Text; }
};

}  // namespace tv::rx
