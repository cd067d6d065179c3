#pragma once
// A handle to one rendered element, for what only the page can do or tell:
//
//   auto box = cx.ref();
//   el("div").ref(box) ...
//   box.focus();
//   std::optional<rx::Rect> r = co_await box.rect();   // in a task
//
// Until the element exists (and after it is gone) commands do nothing and
// measurements give nothing.

#include <memory>
#include <optional>

#include "reactive/async/task.h"
#include "reactive/component.h"

namespace tv::rx {

// In CSS pixels, relative to the viewport (getBoundingClientRect).
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// An element's scroll offset and scrollable size.
struct ScrollPosition {
  double left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ScrollPosition&) const = default;
};

struct RefState {
  int id = 0;  // the element's page id while it exists
  std::shared_ptr<InstanceLink> owner;
};

class Ref {
 public:
  Ref() = default;
  explicit Ref(std::shared_ptr<RefState> s) : s_(std::move(s)) {}

  // The element's page id, 0 while it does not exist.
  int id() const { return s_ ? s_->id : 0; }
  explicit operator bool() const { return id() != 0; }

  void focus() const;
  void blur() const;
  // Selects the text of an input or text area.
  void select() const;
  void scroll_into_view() const;
  Task<std::optional<Rect>> rect() const;
  Task<std::optional<ScrollPosition>> scroll_position() const;

  bool operator==(const Ref& o) const { return s_ == o.s_; }
  const std::shared_ptr<RefState>& state() const { return s_; }

 private:
  void command(const char* what) const;
  std::shared_ptr<RefState> s_;
};

}  // namespace tv::rx
