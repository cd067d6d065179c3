#include "reactive/element.h"

namespace tv::rx {

SharedText share_text(std::string s) {
  return std::make_shared<const std::string>(std::move(s));
}

namespace {

std::shared_ptr<ElData> make(ElKind k) {
  auto d = std::make_shared<ElData>();
  d->kind = k;
  return d;
}

}  // namespace

El::El(std::string_view t) : d_(make(ElKind::Text)) {
  d_->str = t;
}

ElData* El::mutable_data() {
  if (!d_) d_ = make(ElKind::Empty);
  return d_.get();
}

El& El::attr(std::string_view name, std::string_view value) & {
  auto* d = mutable_data();
  for (auto& [n, v] : d->attrs) {
    if (n == name) {
      v = value;
      return *this;
    }
  }
  d->attrs.emplace_back(std::string(name), std::string(value));
  return *this;
}

El& El::flag(std::string_view name, bool on) & {
  auto* d = mutable_data();
  if (on) return attr(name, "");
  for (auto it = d->attrs.begin(); it != d->attrs.end(); ++it) {
    if (it->first == name) {
      d->attrs.erase(it);
      break;
    }
  }
  return *this;
}

El& El::on(std::string_view event, EventHandler h, int flags) & {
  auto* d = mutable_data();
  for (auto& l : d->listeners) {
    if (l.event == event) {
      l.handler = std::move(h);
      l.flags = flags;
      return *this;
    }
  }
  d->listeners.push_back(Listener{std::string(event), std::move(h), flags});
  return *this;
}

namespace {
InputState& input_of(ElData* d) {
  if (!d->input) d->input = std::make_unique<InputState>();
  return *d->input;
}
}  // namespace

El& El::value(std::string_view v) & {
  input_of(mutable_data()).value = std::string(v);
  return *this;
}

El& El::checked(bool c) & {
  input_of(mutable_data()).checked = c;
  return *this;
}

El& El::default_value(std::string_view v) & {
  input_of(mutable_data()).default_value = std::string(v);
  return *this;
}

El& El::default_checked(bool c) & {
  input_of(mutable_data()).default_checked = c;
  return *this;
}

El& El::child(El c) & {
  // Empty children stay as placeholders so that a conditional child coming
  // and going does not shift the positions its later siblings are matched by.
  auto* d = mutable_data();
  d->raw_html = false;
  d->raw_text = false;
  d->children.push_back(std::move(c));
  return *this;
}

El& El::children_list(std::vector<El> cs) & {
  for (auto& c : cs) child(std::move(c));
  return *this;
}

El& El::inner_html(SharedText html) & {
  auto* d = mutable_data();
  d->children.clear();
  d->raw_html = true;
  d->raw_text = false;
  d->raw = std::move(html);
  return *this;
}

El& El::key(std::string_view k) & {
  mutable_data()->key = std::string(k);
  return *this;
}

El el(std::string_view tag) {
  auto d = make(ElKind::Element);
  d->tag = tag;
  return El(std::move(d));
}

El text(std::string_view t) {
  return El(t);
}

El text(SharedText t) {
  auto d = make(ElKind::Text);
  d->str = t ? *t : std::string();
  return El(std::move(d));
}

El nothing() {
  return El();
}

El fragment(std::vector<El> children) {
  auto d = make(ElKind::Fragment);
  d->children = std::move(children);
  return El(std::move(d));
}

El style_el(SharedText css) {
  auto d = make(ElKind::Element);
  d->tag = "style";
  d->raw_text = true;
  d->raw = std::move(css);
  return El(std::move(d));
}

El component(El (*fn)(Cx&), const char* name) {
  auto d = make(ElKind::Component);
  d->component = std::make_unique<ComponentSpec>();
  d->component->type = reinterpret_cast<const void*>(fn);
  d->component->name = name;
  d->component->same_props = [](const void*, const void*) { return true; };
  d->component->invoke = [](const void* f, Cx& cx, const void*) -> El {
    return reinterpret_cast<El (*)(Cx&)>(const_cast<void*>(f))(cx);
  };
  return El(std::move(d));
}

}  // namespace tv::rx
