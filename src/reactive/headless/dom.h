#pragma once
// An in-memory DOM that applies the patch stream exactly as the page runtime
// does (including focus and caret surviving a move), for tests.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv::rx::headless {

// The id of page-only nodes the program never addresses (a raw element's text).
inline constexpr int kPageOnly = -2147483647 - 1;

struct DomNode {
  int id = 0;  // 0: the root container
  bool is_text = false;
  std::string tag;                                         // elements
  std::vector<std::pair<std::string, std::string>> attrs;  // in the order set
  std::string data;                                        // text nodes
  std::string inner_html;  // markup set with innerHTML (kept as it is)
  std::string value;       // the value property
  bool checked = false;
  int sel_start = 0;
  int sel_end = 0;
  std::map<std::string, int> listeners;  // event -> flags
  DomNode* parent = nullptr;
  // Portal content: the element it belongs to in the program's tree.
  DomNode* portal_owner = nullptr;
  std::vector<DomNode*> children;

  const std::string* attr(std::string_view name) const;
  bool has_class(std::string_view c) const;
};

class Dom {
 public:
  Dom();

  // Applies one batch; a malformed batch is a fault of the program (the real
  // page would throw), reported as an error.
  base::Status apply(std::string_view batch);

  DomNode* root() { return root_; }
  // The layer above the content that portals render into (id -1).
  DomNode* layer() { return layer_; }
  DomNode* by_id(int id) const;
  DomNode* focused() const { return focused_; }
  void focus(DomNode* n);
  std::size_t live_nodes() const { return ids_.size(); }

  // What the page listens to on the window or document: type -> flags.
  std::map<std::string, int> document_listeners;

  // Counts of operations applied, by kind, since the last reset.
  std::map<int, int> op_counts;
  // How many elements were created in total (a move never creates one).
  int created_elements = 0;

 private:
  // `live`: the nodes enter the document (a template's do not).
  DomNode* build(const base::json::Json& spec, bool live);
  // A copy of template `tpl`, its nodes numbered from `first`, with its
  // texts, attribute values and input state.
  DomNode* clone(const base::json::Json& tpl, const base::json::Json& first, const base::json::Json& texts,
                 const base::json::Json& attrs, const base::json::Json& props);
  DomNode* copy(const DomNode* from, int base, int& index);
  base::Status insert(DomNode* parent, DomNode* child, const base::json::Json& before);
  void detach(DomNode* n);
  void forget(DomNode* n);

  std::deque<DomNode> arena_;
  std::unordered_map<int, DomNode*> ids_;
  std::unordered_map<int, DomNode*> templates_;
  DomNode* root_;
  DomNode* layer_;
  DomNode* focused_ = nullptr;
};

// Text content (all descendant text, raw inner HTML excluded).
std::string text_content(const DomNode* n);
// Serialisation as the engine's innerHTML gives it.
std::string inner_html(const DomNode* n);
std::string outer_html(const DomNode* n);

// Selectors: tag, .class, #id, [attr], [attr=value] compounds, joined by
// descendant (whitespace) combinators.
std::vector<DomNode*> query_all(DomNode* scope, std::string_view selector);
DomNode* query(DomNode* scope, std::string_view selector);

}  // namespace tv::rx::headless
