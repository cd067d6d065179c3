#pragma once
// A copyable handle to a mounted component, for effects, handlers and tasks
// that outlive the render that made them:
//
//   auto self = cx.handle();
//   .on("click", [self, s](rx::Event&) { self.spawn(save(s)); })
//
// Everything it does is dropped once the component has unmounted: a spawned
// task never starts, an eval returns a closed channel, a script is not sent.

#include <memory>
#include <string>
#include <string_view>

#include "reactive/async/task.h"
#include "reactive/component.h"
#include "reactive/eval.h"

namespace tv::rx {

class Handle {
 public:
  Handle() = default;
  explicit Handle(std::shared_ptr<InstanceLink> link) : link_(std::move(link)) {}

  bool mounted() const { return link_ && link_->instance; }
  // A task cancelled when the component unmounts.
  void spawn(Task<void> task) const;
  // A script with a channel, owned by the component.
  EvalHandle eval(std::string_view js) const;
  // A fire-and-forget script.
  void run_script(std::string js) const;

  bool operator==(const Handle& o) const { return link_ == o.link_; }

 private:
  std::shared_ptr<InstanceLink> link_;
};

}  // namespace tv::rx
