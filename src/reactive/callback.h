#pragma once
// A callback with a stable identity, for props.
//
//   auto on_select = cx.callback<void(int)>([=](int id) { selected.set(id); });
//   rows.push_back(rx::component(Row, RowProps{id, label, on_select}, "Row"));
//
// Two callbacks are equal when they are the same slot, whatever function it
// holds now, so props carrying one compare equal across the parent's renders
// and an unchanged row is skipped. The parent's render puts its newest
// function into the slot, so a skipped row still calls that one.

#include <functional>
#include <memory>
#include <utility>

namespace tv::rx {

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  Callback() = default;
  explicit Callback(std::shared_ptr<std::function<R(A...)>> slot) : slot_(std::move(slot)) {}

  // A callback of its own identity (outside a render).
  static Callback of(std::function<R(A...)> fn) {
    return Callback(std::make_shared<std::function<R(A...)>>(std::move(fn)));
  }

  R operator()(A... args) const {
    if (!slot_ || !*slot_) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return R{};
    }
    return (*slot_)(std::forward<A>(args)...);
  }
  explicit operator bool() const { return slot_ && *slot_; }
  bool operator==(const Callback& o) const { return slot_ == o.slot_; }

 private:
  std::shared_ptr<std::function<R(A...)>> slot_;
};

}  // namespace tv::rx
