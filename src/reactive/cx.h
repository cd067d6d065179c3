#pragma once
// The hooks context a component's render receives. Hooks are matched by call
// order: a component calls the same hooks in the same order on every render
// (a changed order is refused: see HookOrderChanged).

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>

#include "reactive/callback.h"
#include "reactive/component.h"
#include "reactive/event.h"
#include "reactive/handle.h"
#include "reactive/ref.h"
#include "reactive/runtime.h"
#include "reactive/signal.h"

namespace tv::rx {

using MessageHandler = std::function<void(const base::json::Json&)>;

class Cx {
 public:
  Cx(Runtime& rt, ComponentInstance& inst) : rt_(rt), inst_(inst) {}

  // State made on the first render and kept until unmount.
  template <class T>
  Signal<T> signal(T initial = T{});
  // The same, with the initial value made by `make` on the first render only
  // (a file read, a parse): cx.signal<Session>([] { return load_session(); }).
  template <class T, class F>
  requires(std::is_invocable_r_v<T, F&> && !std::is_convertible_v<F, T>) Signal<T> signal(F make);
  template <class F>
  requires(std::is_invocable_v<F&> && !std::is_void_v<std::invoke_result_t<F&>>) auto signal(F make)
      -> Signal<std::decay_t<std::invoke_result_t<F&>>> {
    return signal<std::decay_t<std::invoke_result_t<F&>>, F>(std::move(make));
  }
  // A plain (non-reactive) cell, shared with closures.
  template <class T>
  std::shared_ptr<T> cell(T initial = T{});
  // A value computed once, on the first render.
  template <class F>
  auto& once(F make);
  // A value derived from signals, computed again only after a signal it read
  // changed (and then only when the component renders).
  template <class F>
  const auto& memo(F compute);
  // The same, also computed again when `deps` differ from the last render's.
  template <class D, class F>
  const auto& memo(const D& deps, F compute);

  // Runs after the first render, and again after a signal it read changed.
  // `fn` may return a cleanup, run before the next run and at unmount.
  template <class F>
  void effect(F fn);
  // Runs when the component unmounts.
  void on_unmount(std::function<void()> fn);

  // Context for descendants, by type. The value lives in a signal the
  // provider holds: consumers that read it re-render when it changes.
  template <class T>
  void provide(T value);
  // The nearest ancestor's provided T, or nullptr. The pointer stays valid
  // while the provider is mounted; reading it subscribes this component.
  template <class T>
  const T* consume() const;
  // The same with shared ownership (for tasks and closures).
  template <class T>
  std::shared_ptr<const T> context() const;

  // A callback whose identity stays the same across renders; calling it runs
  // the function given by the latest render.
  template <class Sig, class F>
  Callback<Sig> callback(F fn);

  // A handle for closures and tasks that outlive this render.
  Handle handle() const { return Handle(inst_.link); }
  // A handle to an element rendered with .ref(r).
  Ref ref();

  // Tasks cancelled when the component unmounts.
  void spawn(Task<void> task) { inst_.scope.spawn(std::move(task)); }
  TaskScope& scope() { return inst_.scope; }
  // A script with a channel, owned by this component.
  EvalHandle eval(std::string_view js);
  // A fire-and-forget script.
  void run_script(std::string js);
  // Page messages of one kind while the component is mounted.
  void on_message(std::string kind, MessageHandler fn);
  // Events on the window or document while the component is mounted:
  // "keydown", "keyup", "mousemove", "mouseup", "paste", "drop", "resize",
  // "visibilitychange". `flags` as for El::on (kPreventDefault).
  void on_document(std::string type, EventHandler fn, int flags = 0);

  Runtime& runtime() { return rt_; }
  ComponentInstance& instance() { return inst_; }

 private:
  template <class T, class Make>
  std::shared_ptr<T> hook(Make&& make);
  void effect_body(EffectHook::Body fn);
  template <class Fn, class Register>
  void registered_handler(Fn fn, Register&& register_once);

  Runtime& rt_;
  ComponentInstance& inst_;
};

// ---------------------------------------------------------------------------
// Templates

template <class T, class Make>
std::shared_ptr<T> Cx::hook(Make&& make) {
  auto& hooks = inst_.hooks;
  std::size_t i = inst_.hook_cursor++;
  if (i < hooks.size()) {
    if (hooks[i].type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(hooks[i].data);
    throw HookOrderChanged{i, std::string("a different kind of hook than on the last render")};
  }
  if (inst_.hooks_settled) throw HookOrderChanged{i, "a hook the last render did not call"};
  std::shared_ptr<T> v = make();
  hooks.push_back({std::type_index(typeid(T)), v});
  return v;
}

template <class T>
Signal<T> Cx::signal(T initial) {
  return *hook<Signal<T>>([&] { return std::make_shared<Signal<T>>(std::move(initial)); });
}

template <class T, class F>
requires(std::is_invocable_r_v<T, F&> && !std::is_convertible_v<F, T>) Signal<T> Cx::signal(F make) {
  return *hook<Signal<T>>([&] { return std::make_shared<Signal<T>>(T(make())); });
}

template <class T>
std::shared_ptr<T> Cx::cell(T initial) {
  return hook<T>([&] { return std::make_shared<T>(std::move(initial)); });
}

template <class F>
auto& Cx::once(F make) {
  using T = std::decay_t<decltype(make())>;
  struct Once {
    T value;
  };
  return hook<Once>([&] { return std::make_shared<Once>(Once{make()}); })->value;
}

namespace detail {

// A derived value: an observer of what it read, and a signal for readers.
template <class T>
struct MemoSlot final : Observer {
  std::optional<T> value;
  bool stale = true;
  Signal<int> changed{0};
  void on_dependency_changed() override {
    stale = true;
    changed.set(0);
  }
};

template <class D>
struct Deps {
  std::optional<D> last;
};

}  // namespace detail

namespace detail {
template <class T, class F>
const T& memo_value(MemoSlot<T>& slot, F& compute) {
  slot.changed.read();  // the component re-renders when the value goes stale
  if (slot.stale) {
    slot.clear_dependencies();
    ObserverScope scope(&slot);
    slot.value.emplace(compute());
    slot.stale = false;
  }
  return *slot.value;
}
}  // namespace detail

template <class F>
const auto& Cx::memo(F compute) {
  using T = std::decay_t<decltype(compute())>;
  auto slot = hook<detail::MemoSlot<T>>([] { return std::make_shared<detail::MemoSlot<T>>(); });
  return detail::memo_value(*slot, compute);
}

template <class D, class F>
const auto& Cx::memo(const D& deps, F compute) {
  auto last = hook<detail::Deps<D>>([] { return std::make_shared<detail::Deps<D>>(); });
  using T = std::decay_t<decltype(compute())>;
  auto slot = hook<detail::MemoSlot<T>>([] { return std::make_shared<detail::MemoSlot<T>>(); });
  if (!last->last || !(*last->last == deps)) {
    last->last.emplace(deps);
    slot->stale = true;
  }
  return detail::memo_value(*slot, compute);
}

template <class F>
void Cx::effect(F fn) {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    effect_body([fn = std::move(fn)]() mutable -> std::function<void()> {
      fn();
      return {};
    });
  } else {
    static_assert(std::is_convertible_v<R, std::function<void()>>,
                  "an effect returns nothing or a cleanup function");
    effect_body([fn = std::move(fn)]() mutable -> std::function<void()> { return fn(); });
  }
}

template <class T>
void Cx::provide(T value) {
  auto key = std::type_index(typeid(T));
  auto it = inst_.provided.find(key);
  if (it == inst_.provided.end()) {
    inst_.provided.emplace(key, std::make_shared<Signal<T>>(std::move(value)));
    return;
  }
  const Signal<T>& s = *std::static_pointer_cast<Signal<T>>(it->second);
  if constexpr (std::equality_comparable<T>) {
    if (s.peek() == value) return;
  }
  // Assigned in place: pointers consumers hold stay valid.
  s.set(std::move(value));
}

template <class T>
std::shared_ptr<const T> Cx::context() const {
  for (ComponentInstance* c = inst_.parent_component(); c; c = c->parent_component()) {
    auto it = c->provided.find(std::type_index(typeid(T)));
    if (it == c->provided.end()) continue;
    auto s = std::static_pointer_cast<Signal<T>>(it->second);
    const T& v = s->read();
    return std::shared_ptr<const T>(s, &v);
  }
  return nullptr;
}

template <class T>
const T* Cx::consume() const {
  return context<T>().get();
}

namespace detail {
template <class Sig>
struct CallbackSlot {
  std::shared_ptr<std::function<Sig>> fn = std::make_shared<std::function<Sig>>();
};
}  // namespace detail

template <class Sig, class F>
Callback<Sig> Cx::callback(F fn) {
  auto slot = hook<detail::CallbackSlot<Sig>>(
      [] { return std::make_shared<detail::CallbackSlot<Sig>>(); });
  *slot->fn = std::move(fn);
  return Callback<Sig>(slot->fn);
}

}  // namespace tv::rx
