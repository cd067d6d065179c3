#include "reactive/patch.h"

#include <fmt/format.h>

#include "base/json.h"
#include "reactive/mounted.h"

namespace tv::rx {

void PatchWriter::begin(Op op, int id) {
  buf_ += count_ == 0 ? "[" : ",";
  ++count_;
  buf_ += '[';
  fmt::format_to(std::back_inserter(buf_), "{},{}", static_cast<int>(op), id);
}

void PatchWriter::str(std::string_view s) {
  buf_ += ',';
  buf_ += base::json::quote(s);
}

void PatchWriter::num(int n) {
  fmt::format_to(std::back_inserter(buf_), ",{}", n);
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
  begin(Op::InsertNew, parent);
  num(before);
  buf_ += ',';
  node(n);
  end();
}

void PatchWriter::node(const MNode& n) {
  if (n.kind == ElKind::Text) {
    fmt::format_to(std::back_inserter(buf_), "[{},", n.id);
    buf_ += base::json::quote(n.str);
    buf_ += ']';
    return;
  }
  fmt::format_to(std::back_inserter(buf_), "[{},", n.id);
  buf_ += base::json::quote(n.tag);
  buf_ += ",[";
  bool first = true;
  for (const auto& [k, v] : n.attrs) {
    if (!first) buf_ += ',';
    first = false;
    buf_ += base::json::quote(k);
    buf_ += ',';
    buf_ += base::json::quote(v);
  }
  buf_ += "],[";
  first = true;
  for (const auto& l : n.listeners) {
    if (!first) buf_ += ',';
    first = false;
    buf_ += base::json::quote(l.event);
    fmt::format_to(std::back_inserter(buf_), ",{}", l.flags);
  }
  buf_ += "],[";
  first = true;
  auto prop = [&](const char* name, const std::string& value_json) {
    if (!first) buf_ += ',';
    first = false;
    buf_ += '"';
    buf_ += name;
    buf_ += "\",";
    buf_ += value_json;
  };
  const auto& value = n.shown_value ? n.shown_value : n.seed_value;
  if (value) prop("value", base::json::quote(*value));
  const auto& checked = n.shown_checked ? n.shown_checked : n.seed_checked;
  if (checked) prop("checked", *checked ? "true" : "false");
  if (n.raw_html) prop("html", base::json::quote(*n.raw));
  if (n.raw_text) prop("text", base::json::quote(*n.raw));
  buf_ += "],[";
  first = true;
  children(n, first);
  buf_ += "]]";
}

// An element's page children: fragments and components are flattened.
void PatchWriter::children(const MNode& n, bool& first) {
  for (const auto& c : n.children) {
    if (c->is_dom()) {
      if (!first) buf_ += ',';
      first = false;
      node(*c);
    } else {
      children(*c, first);
    }
  }
}

std::string PatchWriter::take() {
  if (count_ == 0) return "[]";
  buf_ += ']';
  count_ = 0;
  return std::exchange(buf_, {});
}

}  // namespace tv::rx
