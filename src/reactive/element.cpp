/*
 * Makes the nodes of a render's tree and fills them in. Free functions such as el and fragment
 * allocate an ElData of one kind and wrap it in an El; the setters change that data in place and
 * return the same El, so calls chain. Copies of an El share one ElData through its shared_ptr, so
 * a setter called on one copy shows in the others.
 */
#include "reactive/element.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>

#include <fmt/format.h>

#include "reactive/ref.h"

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

// A default El holds no data until the first setter asks for it. The node created then is still of
// kind Empty, so empty() stays true whatever is set on it.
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

// One listener is kept per event name, and a second call replaces both handler and flags. Calling
// on("input") after bind_value therefore drops the handler that writes back to the signal.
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
  // Lets children take over after an earlier inner_html. The raw pointer itself stays set, so the
  // two flags decide whether it counts.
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

El& El::bind_value(const Signal<std::string>& s) & {
  value(s.read());
  return on("input", [s](Event& e) { s.set(e.value); });
}

El& El::bind_checked(const Signal<bool>& s) & {
  checked(s.read());
  return on("change", [s](Event& e) { s.set(e.checked); });
}

El& El::ref(const Ref& r) & {
  mutable_data()->ref = r.state();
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
  // A null pointer gives a text node with an empty string, not an Empty node.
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

El portal(std::vector<El> children) {
  auto d = make(ElKind::Portal);
  d->children = std::move(children);
  return El(std::move(d));
}

std::string classes(std::initializer_list<std::pair<std::string_view, bool>> names) {
  std::string out;
  // {"row", true}, {"selected", false}, {"big", true} gives "row big": the space is added only
  // once something has been written.
  for (const auto& [name, on] : names) {
    if (!on || name.empty()) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return out;
}

namespace detail {

std::string demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // A name that cannot be demangled is returned as it came. The buffer comes from malloc, hence
  // free, which also accepts null.
  std::string out = status == 0 && d ? d : mangled;
  std::free(d);
  return out;
}

std::string render_function_name(const void* fn, const char* type_name) {
  // The exported symbol at exactly this address names the function; local
  // ones (an anonymous namespace) are not in the dynamic table, and then the
  // function's type and address have to do.
  Dl_info info{};
  // dladdr reports the nearest symbol at or below the address, so without the equality test a
  // local function would be given its neighbour's name.
  if (dladdr(fn, &info) && info.dli_sname && info.dli_saddr == fn) return demangle(info.dli_sname);
  return fmt::format("{} at {}", demangle(type_name && *type_name ? type_name : "?"), fn);
}

}  // namespace detail

El component(El (*fn)(Cx&), const char* name) {
  auto d = make(ElKind::Component);
  d->component = std::make_unique<ComponentSpec>();
  d->component->type = reinterpret_cast<const void*>(fn);
  d->component->name = name;
  d->component->fn_type = typeid(fn).name();
  // With no props to compare, two renders always count as equal, so a parent's re-render alone
  // gives no reason to render this component again.
  d->component->same_props = [](const void*, const void*) { return true; };
  d->component->invoke = [](const void* f, Cx& cx, const void*) -> El {
    // The cast must restore the exact signature that was erased into type; calling through any
    // other function type is undefined.
    return reinterpret_cast<El (*)(Cx&)>(const_cast<void*>(f))(cx);
  };
  return El(std::move(d));
}

}  // namespace tv::rx
