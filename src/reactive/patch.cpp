/*
 * Turns changes to the page into one growing JSON string. An operation opens with begin(), which
 * also places the batch's bracket or comma, adds its fields and closes with end(); take() closes
 * the batch and hands it over. A new subtree goes through insert_new(), which writes it in full
 * or, when its shape has a template, as a clone carrying its texts and what differs. shape_ is
 * scratch space shared by these paths: take_shape() fills it and the clone writers read it, so no
 * other shape may be taken in between.
 */
#include "reactive/patch.h"

#include <fmt/format.h>

#include "base/json.h"
#include "reactive/mounted.h"

namespace tv::rx {
namespace {

// Most patch strings (class names, labels, numbers) need no escaping; those
// skip the general quoting and its copies.
void append_quoted(std::string& out, std::string_view s) {
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
      out += base::json::quote(s);
      return;
    }
  }
  out += '"';
  out += s;
  out += '"';
}

// The nodes an element has in the page: fragments and components are
// flattened, portals go elsewhere.
std::size_t dom_children(const MNode& n) {
  // Recurses only through nodes that have no page node of their own, so a fragment of three rows
  // counts as 3, while an element counts once whatever it contains.
  std::size_t count = 0;
  for (const auto& c : n.children)
    if (c->is_portal()) continue;
    else if (c->is_dom()) ++count;
    else count += dom_children(*c);
  return count;
}

}  // namespace

void PatchWriter::begin(Op op, int id) {
  // The batch's own bracket stays open until take(). On an empty writer remove(7) leaves [[9,7] in
  // the buffer, and remove(8) then appends ,[9,8].
  buf_ += count_ == 0 ? "[" : ",";
  ++count_;
  buf_ += '[';
  fmt::format_to(std::back_inserter(buf_), "{},{}", static_cast<int>(op), id);
}

void PatchWriter::str(std::string_view s) {
  buf_ += ',';
  append_quoted(buf_, s);
}

void PatchWriter::num(int n) {
  fmt::format_to(std::back_inserter(buf_), ",{}", n);
}

void PatchWriter::link_portal(int id, int owner) {
  begin(Op::LinkPortal, id);
  num(owner);
  end();
}
void PatchWriter::listen_document(std::string_view type, int flags) {
  // No node is involved, so 0 fills the id's place and the later fields keep their positions.
  begin(Op::ListenDocument, 0);
  str(type);
  num(flags);
  end();
}
void PatchWriter::unlisten_document(std::string_view type) {
  begin(Op::UnlistenDocument, 0);
  str(type);
  end();
}

void PatchWriter::create_element(int id, std::string_view tag) {
  begin(Op::CreateElement, id);
  str(tag);
  end();
}
void PatchWriter::create_text(int id, std::string_view text) {
  begin(Op::CreateText, id);
  str(text);
  end();
}
void PatchWriter::set_attr(int id, std::string_view name, std::string_view value) {
  begin(Op::SetAttr, id);
  str(name);
  str(value);
  end();
}
void PatchWriter::remove_attr(int id, std::string_view name) {
  begin(Op::RemoveAttr, id);
  str(name);
  end();
}
void PatchWriter::set_value(int id, std::string_view value) {
  begin(Op::SetProp, id);
  str("value");
  str(value);
  end();
}
void PatchWriter::set_checked(int id, bool checked) {
  begin(Op::SetProp, id);
  str("checked");
  // A bare JSON boolean rather than a string, giving for example [5,7,"checked",true].
  buf_ += checked ? ",true" : ",false";
  end();
}
void PatchWriter::set_text(int id, std::string_view text) {
  begin(Op::SetText, id);
  str(text);
  end();
}
void PatchWriter::set_html(int id, std::string_view html) {
  begin(Op::SetHtml, id);
  str(html);
  end();
}
void PatchWriter::insert(int parent, int id, int before) {
  begin(Op::Insert, parent);
  num(id);
  num(before);
  end();
}
void PatchWriter::remove(int id) {
  begin(Op::Remove, id);
  end();
}
void PatchWriter::listen(int id, std::string_view event, int flags) {
  begin(Op::Listen, id);
  str(event);
  num(flags);
  end();
}
void PatchWriter::unlisten(int id, std::string_view event) {
  begin(Op::Unlisten, id);
  str(event);
  end();
}
void PatchWriter::set_text_content(int id, std::string_view text) {
  begin(Op::SetTextContent, id);
  str(text);
  end();
}
void PatchWriter::clear(int id) {
  begin(Op::Clear, id);
  end();
}

void PatchWriter::insert_new(int parent, int before, const MNode& n) {
  if (take_shape(n, shape_)) {
    Templates::Use use = templates_.use(shape_);
    // The drop has to come before the definition and the clone, or the page would forget the very
    // template they rely on.
    if (use.reset) {
      begin(Op::DropTemplates, 0);
      end();
    }
    if (use.id) {
      if (use.define) {
        begin(Op::DefineTemplate, use.id);
        buf_ += ',';
        // Leaving out the state also keeps node() from looking for repeated children, which would
        // overwrite the shape_ that insert_clone() still needs.
        node(n, false);
        end();
      }
      insert_clone(parent, before, use);
      return;
    }
  }
  // Taken before begin(), so buf_[start] is the bracket or comma that begin() adds and start + 1
  // is where this operation starts. In an empty writer [[14,... thus becomes [[15,1,...],[14,...
  // when template 1 is defined on the way.
  const std::size_t start = buf_.size();
  begin(Op::InsertNew, parent);
  num(before);
  buf_ += ',';
  node(n, true);
  end();
  if (define_count_ > 0) {
    // The templates its repeated children are cloned from go just before
    // it: after the batch's opening bracket or the comma that began it.
    defines_ += ',';
    buf_.insert(start + 1, defines_);
    // begin() counted only the insert, and the definitions are operations of the same batch.
    count_ += define_count_;
    defines_.clear();
    define_count_ = 0;
  }
}

bool PatchWriter::repeated_child(const MNode& n) {
  // Nothing has been written to buf_ when this returns false, so children() can go on to write the
  // node in full.
  if (!take_shape(n, shape_)) return false;
  const Templates::Use use = templates_.use(shape_, false);
  if (!use.id) return false;
  if (use.define) {
    std::string model;
    // node() writes to buf_, so buf_ is swapped for an empty string meanwhile. After the second
    // swap buf_ is the unfinished operation again and model holds the template's node.
    std::swap(buf_, model);
    node(n, false);
    std::swap(buf_, model);
    if (define_count_++ > 0) defines_ += ',';
    fmt::format_to(std::back_inserter(defines_), "[{},{},", static_cast<int>(Op::DefineTemplate), use.id);
    defines_ += model;
    defines_ += ']';
  }
  fmt::format_to(std::back_inserter(buf_), "[{},{}", shape_.base, use.id);
  clone_values(use);
  buf_ += ']';
  return true;
}

void PatchWriter::insert_clone(int parent, int before, const Templates::Use& use) {
  begin(Op::InsertClone, parent);
  num(before);
  num(use.id);
  num(shape_.base);
  clone_values(use);
  end();
}

void PatchWriter::clone_values(const Templates::Use& use) {
  buf_ += ",[";
  for (std::size_t i = 0; i < shape_.texts.size(); ++i) {
    if (i) buf_ += ',';
    append_quoted(buf_, *shape_.texts[i]);
  }
  buf_ += "],[";
  bool first = true;
  for (std::size_t i = 0; i < shape_.attr_values.size(); ++i) {
    // The values, their slots and the template's defaults run in parallel. If the default class is
    // "row" and the element at index 2 has "row on", this writes 2,"class","row on"; equal values
    // are left to the template.
    if (*shape_.attr_values[i] == (*use.defaults)[i]) continue;
    if (!first) buf_ += ',';
    first = false;
    const auto& slot = shape_.attr_slots[i];
    fmt::format_to(std::back_inserter(buf_), "{},", slot.index);
    append_quoted(buf_, *slot.name);
    buf_ += ',';
    append_quoted(buf_, *shape_.attr_values[i]);
  }
  buf_ += "],[";
  first = true;
  for (const auto& [index, el] : shape_.inputs) {
    // What the element shows wins over the default it was created with; with neither, no entry is
    // written.
    const auto& value = el->shown_value ? el->shown_value : el->seed_value;
    if (value) {
      if (!first) buf_ += ',';
      first = false;
      fmt::format_to(std::back_inserter(buf_), "{},\"value\",", index);
      append_quoted(buf_, *value);
    }
    const auto& checked = el->shown_checked ? el->shown_checked : el->seed_checked;
    // Tests whether a state is known, not whether it is true, so an unchecked box is still written
    // as false.
    if (checked) {
      if (!first) buf_ += ',';
      first = false;
      fmt::format_to(std::back_inserter(buf_), "{},\"checked\",{}", index,
                     *checked ? "true" : "false");
    }
  }
  buf_ += ']';
}

void PatchWriter::node(const MNode& n, bool with_state) {
  if (n.kind == ElKind::Text) {
    fmt::format_to(std::back_inserter(buf_), "[{},", n.id);
    append_quoted(buf_, n.str);
    buf_ += ']';
    return;
  }
  fmt::format_to(std::back_inserter(buf_), "[{},", n.id);
  append_quoted(buf_, n.tag);
  buf_ += ",[";
  bool first = true;
  for (const auto& [k, v] : n.attrs) {
    if (!first) buf_ += ',';
    first = false;
    append_quoted(buf_, k);
    buf_ += ',';
    append_quoted(buf_, v);
  }
  buf_ += "],[";
  first = true;
  for (const auto& l : n.listeners) {
    if (!first) buf_ += ',';
    first = false;
    append_quoted(buf_, l.event);
    fmt::format_to(std::back_inserter(buf_), ",{}", l.flags);
  }
  buf_ += "],[";
  first = true;
  // The name goes in unescaped, which suits the fixed words used below; the value must already be
  // JSON.
  auto prop = [&](const char* name, const std::string& value_json) {
    if (!first) buf_ += ',';
    first = false;
    buf_ += '"';
    buf_ += name;
    buf_ += "\",";
    buf_ += value_json;
  };
  if (with_state) {
    const auto& value = n.shown_value ? n.shown_value : n.seed_value;
    if (value) prop("value", base::json::quote(*value));
    const auto& checked = n.shown_checked ? n.shown_checked : n.seed_checked;
    if (checked) prop("checked", *checked ? "true" : "false");
  }
  // An element with raw content keeps no child nodes, so its child list below comes out empty.
  if (n.raw_html) prop("html", base::json::quote(*n.raw));
  if (n.raw_text) prop("text", base::json::quote(*n.raw));
  buf_ += "],[";
  first = true;
  // Not in a template's own model: its children are its structure.
  children(n, first, with_state, with_state && dom_children(n) > Templates::kRepeatedChildren);
  buf_ += "]]";
}

// An element's page children: fragments and components are flattened;
// portals are inserted into the layer on their own.
void PatchWriter::children(const MNode& n, bool& first, bool with_state, bool repeated) {
  // The caller's first is shared through the recursion, so the children of a nested fragment
  // continue the same comma-separated list.
  for (const auto& c : n.children) {
    if (c->is_portal()) continue;
    if (c->is_dom()) {
      if (!first) buf_ += ',';
      first = false;
      if (!repeated || !repeated_child(*c)) node(*c, with_state);
    } else {
      children(*c, first, with_state, repeated);
    }
  }
}

void PatchWriter::forget_page() {
  // Templates and buffer go together: the buffer may hold definitions that templates_ already
  // counts as known to the page.
  templates_ = Templates{};
  buf_.clear();
  count_ = 0;
  defines_.clear();
  define_count_ = 0;
}

std::string PatchWriter::take() {
  if (count_ == 0) return "[]";
  // Closes the bracket the first begin() opened. templates_ is kept, since later batches may clone
  // what this one defines.
  buf_ += ']';
  count_ = 0;
  return std::exchange(buf_, {});
}

}  // namespace tv::rx
