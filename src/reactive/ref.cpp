#include "reactive/ref.h"

#include <fmt/format.h>

#include "reactive/runtime.h"

namespace tv::rx {

namespace {

Runtime* runtime_of(const std::shared_ptr<RefState>& s) {
  if (!s || !s->id || !s->owner || !s->owner->instance) return nullptr;
  return s->owner->runtime;
}

}  // namespace

void Ref::command(const char* what) const {
  Runtime* rt = runtime_of(s_);
  if (!rt) return;
  rt->run_script(fmt::format("__tv.command({},\"{}\");", s_->id, what));
}

void Ref::focus() const {
  command("focus");
}
void Ref::blur() const {
  command("blur");
}
void Ref::select() const {
  command("select");
}
void Ref::scroll_into_view() const {
  command("scrollIntoView");
}

namespace {

// Asks the page for one measurement of the element through a channel owned
// by the ref's component (closed, and so answered with nothing, at unmount).
Task<std::optional<base::json::Json>> measure(std::shared_ptr<RefState> s, const char* what) {
  Runtime* rt = runtime_of(s);
  if (!rt) co_return std::nullopt;
  EvalHandle ch =
      rt->eval(fmt::format("send(__tv.measure({},\"{}\"));", s->id, what), s->owner->instance);
  auto v = co_await ch.recv();
  if (!v || !v->is_array()) co_return std::nullopt;
  for (const auto& n : *v)
    if (!n.is_number()) co_return std::nullopt;
  co_return v;
}

// Coroutines of their own, holding the state: a Ref may be a temporary.
Task<std::optional<Rect>> rect_of(std::shared_ptr<RefState> s) {
  auto v = co_await measure(s, "rect");
  if (!v || v->size() != 4) co_return std::nullopt;
  const auto& a = *v;
  co_return Rect{a[0].get<double>(), a[1].get<double>(), a[2].get<double>(), a[3].get<double>()};
}

Task<std::optional<ScrollPosition>> scroll_of(std::shared_ptr<RefState> s) {
  auto v = co_await measure(s, "scroll");
  if (!v || v->size() != 4) co_return std::nullopt;
  const auto& a = *v;
  co_return ScrollPosition{a[0].get<double>(), a[1].get<double>(), a[2].get<double>(),
                           a[3].get<double>()};
}

}  // namespace

Task<std::optional<Rect>> Ref::rect() const {
  return rect_of(s_);
}

Task<std::optional<ScrollPosition>> Ref::scroll_position() const {
  return scroll_of(s_);
}

}  // namespace tv::rx
