#pragma once
// The light tree a render returns. Built with small helpers and chained setters:
//
//   return rx::el("div").cls("login-card").children(
//       rx::el("div").cls("login-title").text("Sign in"),
//       rx::el("input").attr("type", "text").on("input", [=](rx::Event& e) { ... }),
//       sending.read() ? rx::text("Sending…") : rx::nothing());
//
// Elements are values; the diff compares them against the previous render of
// the same component and sends the differences to the page.

#include <initializer_list>
#include <memory>
#include <optional>
#include <typeinfo>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reactive/event.h"
#include "reactive/signal.h"

namespace tv::rx {

class Cx;
class El;
class Ref;
struct RefState;

// Shared text that the diff compares by identity before content, so a large
// stylesheet that did not change costs one pointer comparison per render.
using SharedText = std::shared_ptr<const std::string>;
SharedText share_text(std::string s);

// A component's props, type-erased with an equality that decides whether the
// component re-renders when its parent does.
struct ComponentSpec {
  const void* type = nullptr;  // the render function's address
  // Names the component in diagnostics (a failed render, a changed hook
  // order). Every component gives one; without it the render function's own
  // name stands in.
  const char* name = "";
  const char* fn_type = "";  // typeid of the render function's type, mangled
  std::shared_ptr<const void> props;
  bool (*same_props)(const void*, const void*) = nullptr;
  // Calls the render function `type` with the props.
  El (*invoke)(const void* fn, Cx&, const void* props) = nullptr;
};

struct Listener {
  std::string event;
  EventHandler handler;
  int flags = 0;
};

// A portal's children render into the layer above the page's content while
// staying in the program's tree (context, events, unmount).
enum class ElKind { Empty, Element, Text, Fragment, Component, Portal };

// Controlled and uncontrolled input state; most elements have none.
struct InputState {
  // Controlled properties: applied when they differ from what the element shows.
  std::optional<std::string> value;
  std::optional<bool> checked;
  // Uncontrolled seeds: applied once, when the element is created.
  std::optional<std::string> default_value;
  std::optional<bool> default_checked;
};

// Kept small: a list render makes thousands of these per pass.
struct ElData {
  ElKind kind = ElKind::Empty;
  bool raw_html = false;  // `raw` is markup for innerHTML
  bool raw_text = false;  // `raw` is the element's only child text (<style>)
  std::string tag;
  std::string str;  // a text node's text
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Listener> listeners;
  std::unique_ptr<InputState> input;
  SharedText raw;
  std::vector<El> children;
  std::optional<std::string> key;
  std::unique_ptr<ComponentSpec> component;
  std::shared_ptr<RefState> ref;
};

class El {
 public:
  El() = default;  // nothing
  explicit El(std::shared_ptr<ElData> d) : d_(std::move(d)) {}
  // Text children can be written as strings.
  El(std::string_view text);
  El(const char* text) : El(std::string_view(text)) {}
  El(const std::string& text) : El(std::string_view(text)) {}

  // Attributes. Setting the same name again replaces it.
  El& attr(std::string_view name, std::string_view value) &;
  El&& attr(std::string_view name, std::string_view value) && {
    return std::move(attr(name, value));
  }
  // An attribute present only when `on` (disabled, checked markup, autofocus...).
  El& flag(std::string_view name, bool on) &;
  El&& flag(std::string_view name, bool on) && { return std::move(flag(name, on)); }
  El& cls(std::string_view c) & { return attr("class", c); }
  El&& cls(std::string_view c) && { return std::move(attr("class", c)); }
  El& id(std::string_view v) & { return attr("id", v); }
  El&& id(std::string_view v) && { return std::move(attr("id", v)); }
  El& style(std::string_view v) & { return attr("style", v); }
  El&& style(std::string_view v) && { return std::move(attr("style", v)); }

  // Events. `flags` may ask the page to preventDefault at once.
  El& on(std::string_view event, EventHandler h, int flags = 0) &;
  El&& on(std::string_view event, EventHandler h, int flags = 0) && {
    return std::move(on(event, std::move(h), flags));
  }

  // Controlled value / checked state.
  El& value(std::string_view v) &;
  El&& value(std::string_view v) && { return std::move(value(v)); }
  El& checked(bool c) &;
  El&& checked(bool c) && { return std::move(checked(c)); }
  // Bound to a signal in one call: shows its value, and what the user types
  // (or checks) is written back to it.
  El& bind_value(const Signal<std::string>& s) &;
  El&& bind_value(const Signal<std::string>& s) && { return std::move(bind_value(s)); }
  El& bind_checked(const Signal<bool>& s) &;
  El&& bind_checked(const Signal<bool>& s) && { return std::move(bind_checked(s)); }
  // Uncontrolled: seeded when the element is created, then left to the user.
  El& default_value(std::string_view v) &;
  El&& default_value(std::string_view v) && { return std::move(default_value(v)); }
  El& default_checked(bool c) &;
  El&& default_checked(bool c) && { return std::move(default_checked(c)); }

  // Children.
  El& child(El c) &;
  El&& child(El c) && { return std::move(child(std::move(c))); }
  template <class... Cs>
  El& children(Cs&&... cs) & {
    (child(El(std::forward<Cs>(cs))), ...);
    return *this;
  }
  template <class... Cs>
  El&& children(Cs&&... cs) && {
    (child(El(std::forward<Cs>(cs))), ...);
    return std::move(*this);
  }
  El& children_list(std::vector<El> cs) &;
  El&& children_list(std::vector<El> cs) && { return std::move(children_list(std::move(cs))); }
  El& text(std::string_view t) & { return child(El(t)); }
  El&& text(std::string_view t) && { return std::move(child(El(t))); }
  // Markup set as innerHTML (icons, spinners). Replaces any children.
  El& inner_html(SharedText html) &;
  El&& inner_html(SharedText html) && { return std::move(inner_html(std::move(html))); }

  // Points `r` at this element while it exists.
  El& ref(const Ref& r) &;
  El&& ref(const Ref& r) && { return std::move(ref(r)); }

  // A key for keyed children: siblings with keys are matched by key, whatever
  // unkeyed siblings stand beside them.
  El& key(std::string_view k) &;
  El&& key(std::string_view k) && { return std::move(key(k)); }

  bool empty() const { return !d_ || d_->kind == ElKind::Empty; }
  const ElData* data() const { return d_.get(); }
  ElData* mutable_data();

 private:
  std::shared_ptr<ElData> d_;
};

El el(std::string_view tag);
El text(std::string_view t);
El text(SharedText t);
El nothing();
El fragment(std::vector<El> children);
template <class... Cs>
El frag(Cs&&... cs) {
  std::vector<El> v;
  (v.push_back(El(std::forward<Cs>(cs))), ...);
  return fragment(std::move(v));
}
// A <style> element whose text is compared by identity first.
El style_el(SharedText css);
// Renders `children` into the layer above the page's content (modals,
// dropdowns, toasts); they stay in this tree for context, events and unmount.
El portal(std::vector<El> children);
template <class... Cs>
El portal_of(Cs&&... cs) {
  std::vector<El> v;
  (v.push_back(El(std::forward<Cs>(cs))), ...);
  return portal(std::move(v));
}

// A class attribute from the names whose condition holds:
//   el("li").cls(rx::classes({{"row", true}, {"selected", id == sel}}))
std::string classes(std::initializer_list<std::pair<std::string_view, bool>> names);

namespace detail {
template <class P>
bool same_props(const void* a, const void* b) {
  if constexpr (requires(const P& x, const P& y) {
                  { x == y } -> std::convertible_to<bool>;
                })
    return *static_cast<const P*>(a) == *static_cast<const P*>(b);
  else
    return false;  // props without ==: re-render with the parent (see Callback)
}
// The render function's own name, for a component that gave none.
std::string render_function_name(const void* fn, const char* type_name);
}  // namespace detail

// A component: a function of props (plus its hooks context) returning a tree.
// It re-renders when a signal it read changes, or when its parent re-renders
// with props that are not equal to the previous ones.
template <class P>
El component(El (*fn)(Cx&, const P&), P props, const char* name = "") {
  auto d = std::make_shared<ElData>();
  d->kind = ElKind::Component;
  d->component = std::make_unique<ComponentSpec>();
  d->component->type = reinterpret_cast<const void*>(fn);
  d->component->name = name;
  d->component->fn_type = typeid(fn).name();
  d->component->props = std::make_shared<const P>(std::move(props));
  d->component->same_props = &detail::same_props<P>;
  d->component->invoke = [](const void* f, Cx& cx, const void* p) -> El {
    auto fn = reinterpret_cast<El (*)(Cx&, const P&)>(const_cast<void*>(f));
    return fn(cx, *static_cast<const P*>(p));
  };
  return El(std::move(d));
}

// A component without props.
El component(El (*fn)(Cx&), const char* name = "");

}  // namespace tv::rx
