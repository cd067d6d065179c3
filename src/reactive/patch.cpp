#include "reactive/patch.h"

#include <fmt/format.h>

#include "base/json.h"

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

void PatchWriter::num(int n) { fmt::format_to(std::back_inserter(buf_), ",{}", n); }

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

std::string PatchWriter::take() {
  if (count_ == 0) return "[]";
  buf_ += ']';
  count_ = 0;
  return std::exchange(buf_, {});
}

}  // namespace tv::rx
