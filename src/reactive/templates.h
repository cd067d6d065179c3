#pragma once
// Repeated shapes (the rows of a list, the cards of a grid) are sent to the
// page once as a template and then as clones that carry only what differs
// between them: their texts, the attribute values that are not the
// template's, and input state. The page clones a template natively instead of
// creating, configuring and appending every node from script, and the patch
// shrinks from the whole subtree to a few values per row.
//
// A shape is the structure of a subtree: tags, attribute names, listeners and
// small raw markup. Texts and attribute values are parameters. A shape becomes
// a template the second time it is inserted, so one-off subtrees (a screen
// mounted once) are built directly and never held twice in the page.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tv::rx {

struct MNode;

// One subtree, taken apart into its shape and its parameters.
struct ShapeOf {
  std::string key;
  // The page ids of the subtree's nodes run from `base` in document order.
  int base = 0;
  // Attribute values in document order, element by element.
  std::vector<const std::string*> attr_values;
  struct AttrSlot {
    int index;  // the element's position in document order
    const std::string* name;
  };
  std::vector<AttrSlot> attr_slots;  // parallel to attr_values
  std::vector<const std::string*> texts;
  // Elements with input state (value, checked), by position: always sent.
  std::vector<std::pair<int, const MNode*>> inputs;
};

// Takes `n` apart; false when it cannot be cloned from a template (a text
// node, a large subtree, large raw markup, or ids not in document order).
bool take_shape(const MNode& n, ShapeOf& out);

class Templates {
 public:
  // Subtrees above this many nodes are built directly: they are screens and
  // panels, not rows.
  static constexpr int kMaxNodes = 64;
  // Raw markup above this size (a stylesheet) keeps a subtree out.
  static constexpr std::size_t kMaxRawBytes = 2048;
  // Children of one element beyond this many are a run of repeated rows (the
  // words of a paragraph): inside a subtree too large to be a template, each
  // is cloned from a template of its own shape.
  static constexpr std::size_t kRepeatedChildren = 8;
  // Beyond this many shapes the cache (and the page's templates) start over,
  // so that a long session never accumulates them without bound.
  static constexpr std::size_t kMaxShapes = 512;

  struct Use {
    int id = 0;           // 0: build directly
    bool define = false;  // the page does not have the template yet
    bool reset = false;   // the page must drop every template first
    // The template's attribute values, to send only those that differ.
    const std::vector<std::string>* defaults = nullptr;
  };

  // Records one insertion of `shape`. Inside a subtree being written
  // (`may_reset` false) a full cache records nothing new rather than start
  // over: the subtree's earlier children may be clones of templates the
  // page would drop.
  Use use(const ShapeOf& shape, bool may_reset = true);

 private:
  struct Entry {
    int id = 0;
    std::vector<std::string> defaults;
  };
  std::unordered_map<std::string, Entry> shapes_;
  int next_id_ = 1;
};

}  // namespace tv::rx
