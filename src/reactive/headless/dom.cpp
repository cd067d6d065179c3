/*
 * Keeps an in-memory model of the page: Dom::apply runs JSON patch batches against a tree of
 * nodes, and free functions read text, HTML and selector matches back from it. Nodes are allocated
 * in arena_ and linked by raw pointers, so the arena must not move them; ids_ maps the ids used by
 * patches to live nodes. Subtrees arrive whole through build or as numbered copies of a stored
 * template through clone. Removing a node takes it out of the tree and out of ids_, while its
 * storage stays in the arena.
 */
#include "reactive/headless/dom.h"

#include <algorithm>
#include <optional>

#include "base/json.h"
#include "base/unicode.h"

namespace tv::rx::headless {

// The pointer leads into the node's own attribute list, so it must not be kept across a change to
// that list.
const std::string* DomNode::attr(std::string_view name) const {
  for (const auto& [k, v] : attrs)
    if (k == name) return &v;
  return nullptr;
}

bool DomNode::has_class(std::string_view c) const {
  const std::string* cls = attr("class");
  if (!cls) return false;
  // Whole words are compared, so a class of "row-big" does not answer to "row".
  for (auto word : base::text::split_white_space(*cls))
    if (word == c) return true;
  return false;
}

// Creates the two fixed tops of the tree, the root under id 0 and the layer under id -1, so that
// patches can address both like other nodes before anything has been created. Neither has a
// parent.
Dom::Dom() {
  root_ = &arena_.emplace_back();
  root_->tag = "div";
  root_->attrs.emplace_back("id", "tv-root");
  ids_[0] = root_;
  layer_ = &arena_.emplace_back();
  layer_->id = -1;
  layer_->tag = "div";
  layer_->attrs.emplace_back("id", "tv-layer");
  ids_[-1] = layer_;
}

DomNode* Dom::by_id(int id) const {
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

void Dom::focus(DomNode* n) {
  focused_ = n;
}

// Only unlinks the node from its parent. Its id and the focus are kept, which is what lets a move
// take it out and put it back; a removal must also call forget.
void Dom::detach(DomNode* n) {
  if (!n->parent) return;
  auto& sib = n->parent->children;
  sib.erase(std::remove(sib.begin(), sib.end(), n), sib.end());
  n->parent = nullptr;
}

// Drops the ids of the whole subtree and clears the focus if it was inside. The links between the
// nodes are left alone, so callers unlink the top node themselves.
void Dom::forget(DomNode* n) {
  if (n == focused_) focused_ = nullptr;
  ids_.erase(n->id);
  for (DomNode* c : n->children) forget(c);
}

namespace {

using base::json::Json;

// Reading past the end gives a shared null instead of failing, so operands left off the end of an
// operation read as absent.
const Json& at(const Json& op, std::size_t i) {
  static const Json kNull;
  return i < op.size() ? op[i] : kNull;
}

std::string str_at(const Json& op, std::size_t i) {
  const Json& v = at(op, i);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// Builds a node from an array whose length tells its form: 2 is [id, text], 5 is a template copy
// as [first id, template, texts, attrs, props], and 6 is [id, tag, attrs, listeners, props,
// children]. With live false, used for templates, nodes are neither entered in ids_ nor counted,
// and the copy form is refused. Null means malformed.
DomNode* Dom::build(const Json& spec, bool live) {
  if (!spec.is_array() || spec.empty() || !spec[0].is_number_integer()) return nullptr;
  // One of many siblings, cloned from its template.
  if (spec.size() == 5) return live ? clone(spec[1], spec[0], spec[2], spec[3], spec[4]) : nullptr;
  DomNode& n = arena_.emplace_back();
  n.id = spec[0].get<int>();
  if (live) ids_[n.id] = &n;
  if (spec.size() == 2) {
    n.is_text = true;
    n.data = str_at(spec, 1);
    return &n;
  }
  if (spec.size() != 6) return nullptr;
  n.tag = str_at(spec, 1);
  if (live) ++created_elements;
  const Json& attrs = spec[2];
  // Names and values alternate in one flat array: ["class", "row", "id", "a"] is read at i = 0 and
  // i = 2. A last name without a value is skipped.
  for (std::size_t i = 0; i + 1 < attrs.size(); i += 2)
    n.attrs.emplace_back(str_at(attrs, i), str_at(attrs, i + 1));
  const Json& listeners = spec[3];
  for (std::size_t i = 0; i + 1 < listeners.size(); i += 2)
    n.listeners[str_at(listeners, i)] =
        listeners[i + 1].is_number_integer() ? listeners[i + 1].get<int>() : 0;
  const Json& props = spec[4];
  for (std::size_t i = 0; i + 1 < props.size(); i += 2) {
    std::string name = str_at(props, i);
    const Json& v = props[i + 1];
    if (name == "value" && v.is_string()) {
      n.value = v.get<std::string>();
      // Leaves the caret after the last character. The position counts characters, not bytes, so
      // the string's size would be too large for non-ASCII text.
      n.sel_start = n.sel_end = static_cast<int>(base::text::count_chars(n.value));
    } else if (name == "checked" && v.is_boolean()) {
      n.checked = v.get<bool>();
    } else if (name == "html" && v.is_string()) {
      // The markup is kept as a string and not parsed into nodes, so selectors and text_content
      // see nothing of it.
      n.inner_html = v.get<std::string>();
    } else if (name == "text" && v.is_string()) {
      DomNode& t = arena_.emplace_back();
      t.id = kPageOnly;
      t.is_text = true;
      t.data = v.get<std::string>();
      t.parent = &n;
      n.children.push_back(&t);
    }
  }
  for (const Json& c : spec[5]) {
    // Children are built depth first with the same live setting, and one malformed descendant
    // makes the whole build return null.
    DomNode* child = build(c, live);
    if (!child) return nullptr;
    child->parent = &n;
    n.children.push_back(child);
  }
  return &n;
}

// A template's copy, its nodes numbered from `base` in document order. The
// page-only text of a raw element (kPageOnly) is copied but not numbered.
DomNode* Dom::copy(const DomNode* from, int base, int& index) {
  // Copying the node also copies its links, which still point into the template. They are reset
  // here and rebuilt below, otherwise changes to the copy would reach the template's children.
  DomNode& n = arena_.emplace_back(*from);
  n.parent = nullptr;
  n.children.clear();
  if (from->id != kPageOnly) {
    // The index advances before the children are visited, so a parent is numbered ahead of its
    // descendants: with base 50, an li holding a text and a b with its own text gets li 50, text
    // 51, b 52, text 53.
    n.id = base + index++;
    ids_[n.id] = &n;
    if (!n.is_text) ++created_elements;
  }
  for (const DomNode* c : from->children) {
    DomNode* child = copy(c, base, index);
    child->parent = &n;
    n.children.push_back(child);
  }
  return &n;
}

// Copies a template and then fills in what differs. Texts go to the numbered text nodes in
// document order, while attrs and props are flat triples of node index, name and value, the index
// counted from the copy's root. For a copy numbered from 50, the triple 2, "class", "on" changes
// node 52.
DomNode* Dom::clone(const Json& tpl_id, const Json& first, const Json& texts, const Json& attrs,
                    const Json& props) {
  auto tpl = templates_.find(tpl_id.is_number_integer() ? tpl_id.get<int>() : -1);
  if (tpl == templates_.end() || !first.is_number_integer() || !texts.is_array() || !attrs.is_array() ||
      !props.is_array())
    return nullptr;
  const int base = first.get<int>();
  int count = 0;
  DomNode* root = copy(tpl->second, base, count);
  std::size_t next_text = 0;
  for (int i = 0; i < count; ++i) {
    DomNode* n = ids_[base + i];
    // Too few texts leave the remaining text nodes empty, because str_at gives an empty string
    // past the end.
    if (n->is_text) n->data = str_at(texts, next_text++);
  }
  auto node_at = [&](const Json& index) -> DomNode* {
    // After the copy, count is the number of numbered nodes, so valid indices run from 0 to count
    // - 1.
    if (!index.is_number_integer() || index.get<int>() < 0 || index.get<int>() >= count)
      return nullptr;
    return ids_[base + index.get<int>()];
  };
  for (std::size_t i = 0; i + 2 < attrs.size(); i += 3) {
    DomNode* n = node_at(attrs[i]);
    if (!n) return nullptr;
    std::string name = str_at(attrs, i + 1);
    // Only an attribute the template already carries is changed; a name it lacks is ignored, not
    // added.
    for (auto& [k, v] : n->attrs)
      if (k == name) v = str_at(attrs, i + 2);
  }
  for (std::size_t i = 0; i + 2 < props.size(); i += 3) {
    DomNode* n = node_at(props[i]);
    if (!n) return nullptr;
    std::string name = str_at(props, i + 1);
    const Json& v = props[i + 2];
    if (name == "value" && v.is_string()) {
      n->value = v.get<std::string>();
      n->sel_start = n->sel_end = static_cast<int>(base::text::count_chars(n->value));
    } else if (name == "checked" && v.is_boolean()) {
      n->checked = v.get<bool>();
    }
  }
  return root;
}

// Links a node in front of the sibling with id `before`, or at the end when that is 0 or not an
// integer. The child must have no parent yet, since it is not detached here. An unknown sibling is
// reported before either node is touched.
base::Status Dom::insert(DomNode* parent, DomNode* child, const Json& before) {
  int before_id = before.is_number_integer() ? before.get<int>() : 0;
  auto& sib = parent->children;
  auto pos = sib.end();
  if (before_id) {
    pos = std::find_if(sib.begin(), sib.end(), [&](DomNode* s) { return s->id == before_id; });
    if (pos == sib.end())
      return base::make_error("insert before {} which is not a child of {}", before_id, parent->id);
  }
  sib.insert(pos, child);
  child->parent = parent;
  return base::ok_status();
}

// Runs the operations in order and stops at the first error. There is no rollback: operations
// before the failing one stay applied.
base::Status Dom::apply(std::string_view batch) {
  auto parsed = base::json::parse(batch);
  if (!parsed.ok()) return parsed.error().wrap("patch batch");
  if (!parsed->is_array()) return base::Error("patch batch is not an array");
  DomNode* active = focused_;
  for (const Json& op : *parsed) {
    if (!op.is_array() || op.empty() || !op[0].is_number_integer() ||
        !at(op, 1).is_number_integer())
      return base::Error("malformed patch operation " + op.dump());
    int code = op[0].get<int>();
    int id = op[1].get<int>();
    ++op_counts[code];
    // The codes listed here do not act on an existing node: 1 and 2 create the id, 15 uses it as a
    // template number, and 17, 19 and 20 ignore it. For other codes n is non-null in the switch,
    // so a new operation without a target node must be added to this list.
    const bool needs_node = code != 1 && code != 2 && code != 15 && code != 17 && code != 19 &&
                            code != 20;
    DomNode* n = needs_node ? by_id(id) : nullptr;
    if (needs_node && !n)
      return base::make_error("patch operation {} on unknown node {}", code, id);
    switch (code) {
      case 1:
      case 2: {
        // The new node can be found by id but has no parent until operation 8 inserts it.
        DomNode& fresh = arena_.emplace_back();
        fresh.id = id;
        fresh.is_text = code == 2;
        if (code == 1) {
          fresh.tag = str_at(op, 2);
          ++created_elements;
        } else {
          fresh.data = str_at(op, 2);
        }
        ids_[id] = &fresh;
        break;
      }
      case 3: {
        std::string name = str_at(op, 2), value = str_at(op, 3);
        bool found = false;
        for (auto& [k, v] : n->attrs)
          if (k == name) {
            v = value;
            found = true;
          }
        if (!found) n->attrs.emplace_back(name, value);
        break;
      }
      case 4: {
        std::string name = str_at(op, 2);
        std::erase_if(n->attrs, [&](const auto& a) { return a.first == name; });
        break;
      }
      case 5: {
        std::string prop = str_at(op, 2);
        const Json& v = at(op, 3);
        if (prop == "value" && v.is_string()) {
          // As in the engine: only a different value moves the caret (to the end).
          if (n->value != v.get<std::string>()) {
            n->value = v.get<std::string>();
            n->sel_start = n->sel_end = static_cast<int>(base::text::count_chars(n->value));
          }
        } else if (prop == "checked" && v.is_boolean()) {
          n->checked = v.get<bool>();
        }
        break;
      }
      case 6:
        n->data = str_at(op, 2);
        break;
      case 7:
        // The old children are forgotten first, so later operations naming them fail as unknown
        // nodes instead of changing detached ones.
        for (DomNode* c : n->children) {
          forget(c);
          c->parent = nullptr;
        }
        n->children.clear();
        n->inner_html = str_at(op, 2);
        break;
      case 8: {
        DomNode* child = by_id(at(op, 2).is_number_integer() ? op[2].get<int>() : kPageOnly);
        if (!child) return base::make_error("insert of unknown node into {}", id);
        int before_id = at(op, 3).is_number_integer() ? op[3].get<int>() : 0;
        // Detaching comes before the search because erasing from the same list would invalidate
        // the position. Moving 3 before 1 in [1, 2, 3] first leaves [1, 2], then gives [3, 1, 2].
        // The moved node keeps its id and focus.
        detach(child);
        auto& sib = n->children;
        auto pos = sib.end();
        if (before_id) {
          pos =
              std::find_if(sib.begin(), sib.end(), [&](DomNode* s) { return s->id == before_id; });
          if (pos == sib.end())
            return base::make_error("insert before {} which is not a child of {}", before_id, id);
        }
        sib.insert(pos, child);
        child->parent = n;
        break;
      }
      case 9:
        detach(n);
        forget(n);
        break;
      case 10:
        n->listeners[str_at(op, 2)] = at(op, 3).is_number_integer() ? op[3].get<int>() : 0;
        break;
      case 11:
        n->listeners.erase(str_at(op, 2));
        break;
      case 12: {
        for (DomNode* c : n->children) {
          forget(c);
          c->parent = nullptr;
        }
        n->children.clear();
        // serialise_children prefers a non-empty inner_html over child nodes, so leftover markup
        // would hide the new text.
        n->inner_html.clear();
        DomNode& t = arena_.emplace_back();
        t.id = kPageOnly;  // page-side only, never addressed by the program
        t.is_text = true;
        t.data = str_at(op, 2);
        t.parent = n;
        n->children.push_back(&t);
        break;
      }
      case 13:
        for (DomNode* c : n->children) {
          forget(c);
          c->parent = nullptr;
        }
        n->children.clear();
        n->inner_html.clear();
        break;
      case 14: {
        const Json& spec = at(op, 3);
        DomNode* fresh = build(spec, true);
        if (!fresh) return base::make_error("malformed new subtree {}", spec.dump());
        TV_TRY(insert(n, fresh, at(op, 2)));
        break;
      }
      case 15: {
        // Built with live false, so the template's own ids never reach ids_; only its copies can
        // be addressed.
        DomNode* tpl = build(at(op, 2), false);
        if (!tpl || tpl->is_text) return base::make_error("malformed template {}", op.dump());
        templates_[id] = tpl;
        break;
      }
      case 16: {
        // The operands after the parent are the sibling to insert before, the template, the first
        // id, and then the texts, attrs and props for clone.
        DomNode* fresh = clone(at(op, 3), at(op, 4), at(op, 5), at(op, 6), at(op, 7));
        if (!fresh) return base::make_error("malformed clone {}", op.dump());
        TV_TRY(insert(n, fresh, at(op, 2)));
        break;
      }
      case 17:
        // Existing copies are unaffected, as they share no nodes with their template.
        templates_.clear();
        break;
      case 18: {
        DomNode* owner = by_id(at(op, 2).is_number_integer() ? op[2].get<int>() : kPageOnly);
        if (!owner) return base::make_error("portal content {} linked to an unknown node", id);
        // Records a link only; the node keeps its place under its actual parent.
        n->portal_owner = owner;
        break;
      }
      case 19:
        document_listeners[str_at(op, 2)] = at(op, 3).is_number_integer() ? op[3].get<int>() : 0;
        break;
      case 20:
        document_listeners.erase(str_at(op, 2));
        break;
      default:
        return base::make_error("unknown patch operation {}", code);
    }
  }
  // The page runtime puts focus back on a node that moved but stayed.
  if (active && !focused_) {
    bool connected = false;
    for (DomNode* p = active; p; p = p->parent)
      if (p == root_ || p == layer_) connected = true;
    if (connected && ids_.count(active->id)) focused_ = active;
  }
  return base::ok_status();
}

// ---------------------------------------------------------------------------
// Text and HTML

namespace {

void collect_text(const DomNode* n, std::string& out) {
  if (n->is_text) {
    out += n->data;
    return;
  }
  for (const DomNode* c : n->children) collect_text(c, out);
}

bool is_void(std::string_view tag) {
  static const char* kVoid[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                "input", "link", "meta", "source", "track", "wbr"};
  return std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return tag == v; });
}

bool is_raw_text(std::string_view tag) {
  return tag == "style" || tag == "script";
}

// Appends the text with the special characters replaced by entities. Double quotes are replaced
// only inside attributes, while angle brackets are replaced in both cases.
void escape(std::string_view s, bool attr, std::string& out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += "&nbsp;";
      // A no-break space is two bytes in UTF-8, C2 A0, so the second is skipped along with the
      // first.
      ++i;
    } else if (attr && c == '"') {
      out += "&quot;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
}

void serialise(const DomNode* n, std::string& out);

void serialise_children(const DomNode* n, std::string& out) {
  // Stored markup is written verbatim and takes the place of the child nodes.
  if (!n->inner_html.empty()) {
    out += n->inner_html;
    return;
  }
  for (const DomNode* c : n->children) {
    if (c->is_text && is_raw_text(n->tag))
      out += c->data;
    else
      serialise(c, out);
  }
}

void serialise(const DomNode* n, std::string& out) {
  if (n->is_text) {
    escape(n->data, false, out);
    return;
  }
  out += '<';
  out += n->tag;
  for (const auto& [k, v] : n->attrs) {
    out += ' ';
    out += k;
    out += "=\"";
    escape(v, true, out);
    out += '"';
  }
  out += '>';
  // Void elements such as br end after the opening tag, with neither content nor a closing tag.
  if (is_void(n->tag)) return;
  serialise_children(n, out);
  out += "</";
  out += n->tag;
  out += '>';
}

}  // namespace

std::string text_content(const DomNode* n) {
  std::string out;
  collect_text(n, out);
  return out;
}

std::string inner_html(const DomNode* n) {
  std::string out;
  serialise_children(n, out);
  return out;
}

std::string outer_html(const DomNode* n) {
  std::string out;
  serialise(n, out);
  return out;
}

// ---------------------------------------------------------------------------
// Selectors

namespace {

// One space-separated part of a selector. An empty tag or id sets no condition, and an attribute
// without a value asks only that it be present. For li.row[data-id="7"] the tag is li, the classes
// hold row and attrs holds data-id with 7.
struct Compound {
  std::string tag;
  std::vector<std::string> classes;
  std::string id;
  std::vector<std::pair<std::string, std::optional<std::string>>> attrs;
};

std::vector<Compound> parse_selector(std::string_view sel) {
  std::vector<Compound> out;
  std::size_t i = 0;
  auto ident = [&] {
    std::size_t b = i;
    while (i < sel.size() &&
           (std::isalnum(static_cast<unsigned char>(sel[i])) || sel[i] == '-' || sel[i] == '_'))
      ++i;
    return std::string(sel.substr(b, i - b));
  };
  while (i < sel.size()) {
    while (i < sel.size() && sel[i] == ' ') ++i;
    if (i >= sel.size()) break;
    Compound c;
    if (sel[i] != '.' && sel[i] != '#' && sel[i] != '[') c.tag = ident();
    while (i < sel.size() && sel[i] != ' ') {
      char k = sel[i++];
      if (k == '.') {
        c.classes.push_back(ident());
      } else if (k == '#') {
        c.id = ident();
      } else if (k == '[') {
        std::string name = ident();
        std::optional<std::string> value;
        if (i < sel.size() && sel[i] == '=') {
          ++i;
          // Holds the opening quote, or 0 for an unquoted value. A quoted value runs to the same
          // quote and may contain a closing bracket; an unquoted one ends at the bracket.
          char q = i < sel.size() && (sel[i] == '"' || sel[i] == '\'') ? sel[i++] : 0;
          std::size_t b = i;
          while (i < sel.size() && (q ? sel[i] != q : sel[i] != ']')) ++i;
          value = std::string(sel.substr(b, i - b));
          if (q && i < sel.size()) ++i;
        }
        if (i < sel.size() && sel[i] == ']') ++i;
        c.attrs.emplace_back(name, value);
      } else {
        break;  // unsupported syntax: stop reading this compound
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

bool matches(const DomNode* n, const Compound& c) {
  // The page root has id 0 and is left out of matching, so a selector cannot name it.
  if (n->is_text || n->id == 0) return false;
  if (!c.tag.empty() && n->tag != c.tag) return false;
  for (const auto& k : c.classes)
    if (!n->has_class(k)) return false;
  if (!c.id.empty()) {
    const std::string* v = n->attr("id");
    if (!v || *v != c.id) return false;
  }
  for (const auto& [name, value] : c.attrs) {
    const std::string* v = n->attr(name);
    if (!v || (value && *v != *value)) return false;
  }
  return true;
}

// Tests n against the last compound, then looks for the earlier ones among its ancestors, up to
// and including scope. Taking the nearest matching ancestor each time is enough, because it leaves
// the most ancestors for the parts still to be found.
bool matches_chain(const DomNode* n, const std::vector<Compound>& chain, const DomNode* scope) {
  if (chain.empty() || !matches(n, chain.back())) return false;
  std::size_t k = chain.size() - 1;
  const DomNode* p = n->parent;
  // For ".list .row b" on a b element, k starts at 2; the climb finds .row and then .list, k
  // reaches 0 and the chain matches. Running out of ancestors first means no match.
  while (k > 0) {
    while (p && p != scope->parent && !matches(p, chain[k - 1])) p = p->parent;
    if (!p || p == scope->parent) return false;
    --k;
    p = p->parent;
  }
  return true;
}

void walk(DomNode* n, const std::vector<Compound>& chain, DomNode* scope,
          std::vector<DomNode*>& out) {
  for (DomNode* c : n->children) {
    // A node is tested before its descendants, which puts the results in document order. The scope
    // itself is not tested as a result, though it can satisfy an earlier part of the chain.
    if (matches_chain(c, chain, scope)) out.push_back(c);
    walk(c, chain, scope, out);
  }
}

}  // namespace

std::vector<DomNode*> query_all(DomNode* scope, std::string_view selector) {
  std::vector<DomNode*> out;
  auto chain = parse_selector(selector);
  // An empty or blank selector has no compounds and so finds nothing.
  if (!chain.empty()) walk(scope, chain, scope, out);
  return out;
}

DomNode* query(DomNode* scope, std::string_view selector) {
  auto all = query_all(scope, selector);
  // The first match in document order, or null when there is none; the whole scope is still walked
  // to find it.
  return all.empty() ? nullptr : all.front();
}

}  // namespace tv::rx::headless
