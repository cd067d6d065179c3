#pragma once
// The patch stream: the operations one render pass sends to the page, as a
// compact JSON array of arrays that the page runtime (and the headless host)
// apply in order. Ids are the integers the program gave the page's nodes;
// 0 is the root container.

#include <string>
#include <string_view>

#include "reactive/templates.h"

namespace tv::rx {

enum class Op : int {
  CreateElement = 1,    // [1, id, tag]
  CreateText = 2,       // [2, id, text]
  SetAttr = 3,          // [3, id, name, value]
  RemoveAttr = 4,       // [4, id, name]
  SetProp = 5,          // [5, id, "value" | "checked", string | bool]
  SetText = 6,          // [6, id, text]           text node data
  SetHtml = 7,          // [7, id, html]           innerHTML
  Insert = 8,           // [8, parent, id, before] insert or move; before 0 appends
  Remove = 9,           // [9, id]                 detach and forget the subtree
  Listen = 10,          // [10, id, event, flags]
  Unlisten = 11,        // [11, id, event]
  SetTextContent = 12,  // [12, id, text]          an element's only text (<style>)
  Clear = 13,           // [13, id]                remove and forget every child
  // [14, parent, before, node]: a new subtree in one operation, where node is
  // [id, text] for a text node or [id, tag, [attr, value, ...],
  // [event, flags, ...], [prop, value, ...], [node, ...]] for an element;
  // props are "value", "checked", "html" (innerHTML) and "text" (textContent).
  // A node among many siblings may be [id, template, [text, ...],
  // [index, attr, value, ...], [index, "value" | "checked", value, ...]]: a
  // clone as in 16, its nodes numbered from id.
  InsertNew = 14,
  // [15, template, node]: a template for repeated subtrees, node as in 14
  // (its ids are not used; it carries no input state).
  DefineTemplate = 15,
  // [16, parent, before, template, base, [text, ...], [index, attr, value, ...],
  //  [index, "value" | "checked", value, ...]]: a clone of a template whose
  // nodes take the ids base, base + 1, ... in document order (never entering
  // raw markup); its text nodes take the texts in order, and the elements at
  // the given positions the attribute values that differ from the template's
  // and their input state.
  InsertClone = 16,
  // [17, 0]: forget every template.
  DropTemplates = 17,
  // [18, id, owner]: a node at the top of a portal's content (in the layer,
  // id -1) belongs to element `owner` in the program's tree; the page looks
  // for listeners there.
  LinkPortal = 18,
  // [19, 0, type, flags]: listen to `type` on the window or document.
  ListenDocument = 19,
  // [20, 0, type]: stop listening to `type` on the window or document.
  UnlistenDocument = 20,
};

struct MNode;

class PatchWriter {
 public:
  void create_element(int id, std::string_view tag);
  void create_text(int id, std::string_view text);
  void set_attr(int id, std::string_view name, std::string_view value);
  void remove_attr(int id, std::string_view name);
  void set_value(int id, std::string_view value);
  void set_checked(int id, bool checked);
  void set_text(int id, std::string_view text);
  void set_html(int id, std::string_view html);
  void insert(int parent, int id, int before);
  void remove(int id);
  void listen(int id, std::string_view event, int flags);
  void unlisten(int id, std::string_view event);
  void set_text_content(int id, std::string_view text);
  void clear(int id);
  void insert_new(int parent, int before, const MNode& node);
  void link_portal(int id, int owner);
  void listen_document(std::string_view type, int flags);
  void unlisten_document(std::string_view type);

  // The page is a fresh one: it has no templates, and what was written for
  // the old one is dropped.
  void forget_page();

  bool empty() const { return count_ == 0; }
  int count() const { return count_; }
  // The batch as JSON ("[[1,5,\"div\"],...]"); the writer is empty afterwards.
  std::string take();

 private:
  void begin(Op op, int id);
  void str(std::string_view s);
  void num(int n);
  void end() { buf_ += ']'; }
  // A subtree as [id, tag, attrs, listeners, props, children]; `with_state`
  // adds input values (not for templates: clones get their own).
  void node(const MNode& n, bool with_state);
  // `repeated`: each child is a clone when its shape is a template.
  void children(const MNode& n, bool& first, bool with_state, bool repeated);
  void insert_clone(int parent, int before, const Templates::Use& use);
  // The clone's texts, attribute values that differ and input state.
  void clone_values(const Templates::Use& use);
  // A child among many siblings inside a new subtree, as a clone when its
  // shape is a template; false when it is written in full.
  bool repeated_child(const MNode& n);

  Templates templates_;
  ShapeOf shape_;  // reused: a list insert takes thousands of shapes apart

  std::string buf_;
  int count_ = 0;
  // Templates the subtree being written defines, as whole operations, and
  // how many: they go into the batch before it.
  std::string defines_;
  int define_count_ = 0;
};

}  // namespace tv::rx
