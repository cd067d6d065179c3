// Page output besides patches: scripts, with or without a channel.
#include <fmt/format.h>

#include "reactive/runtime.h"

namespace tv::rx {

void EvalState::deliver(base::json::Json v) {
  if (!open) return;
  inbox.push_back(std::move(v));
  if (waiter) {
    // The waiter is cleared before it is woken, so one wait is resumed once and a later wait can
    // register itself.
    auto h = std::exchange(waiter, {});
    wake(waiter_state, h);
  }
}

void EvalState::close() {
  if (!open) return;
  // `close` and `close_eval` call each other. Clearing `open` and `runtime` before the call ends
  // the recursion, whichever side starts.
  open = false;
  if (runtime) {
    Runtime* rt = runtime;
    runtime = nullptr;
    rt->close_eval(id);
  }
  if (waiter) {
    auto h = std::exchange(waiter, {});
    wake(waiter_state, h);
  }
}

void EvalHandle::send(const base::json::Json& v) const {
  if (!s_ || !s_->open || !s_->runtime) return;
  s_->runtime->send_to_eval(s_->id, v);
}

EvalHandle Runtime::eval(std::string_view js, ComponentInstance* owner) {
  auto s = std::make_shared<EvalState>();
  s->id = next_eval_++;
  s->runtime = this;
  // The newline after the script keeps a trailing line comment in it from swallowing the closing
  // brace.
  std::string script =
      fmt::format("__tv.evalRun({},async function(send,recv){{\n{}\n}});", s->id, js);
  // Registered before the host gets the script, so the id is already known if the host reacts at
  // once. Without an owner the link is null and `close_eval` skips that step.
  evals_[s->id] = OpenEval{s, owner ? owner->link : nullptr, script};
  if (owner) owner->evals[s->id] = s;
  host_.run_script(std::move(script));
  return EvalHandle(s);
}

void Runtime::run_script(std::string js) {
  host_.run_script(std::move(js));
}

void Runtime::send_to_eval(int eval_id, const base::json::Json& v) {
  base::json::Writer w(base::json::Style::Compact);
  w.json(v);
  host_.run_script(fmt::format("__tv.evalIn({},{});", eval_id, w.str()));
}

// A finished script's state goes with its channel: nothing but the handles
// the program still holds keeps it.
void Runtime::close_eval(int eval_id) {
  auto it = evals_.find(eval_id);
  if (it == evals_.end()) return;
  // Moved out so the state outlives its map entry until it has been closed.
  OpenEval open = std::move(it->second);
  evals_.erase(it);
  if (open.owner && open.owner->instance) open.owner->instance->evals.erase(eval_id);
  open.state->runtime = nullptr;
  open.state->close();
}

}  // namespace tv::rx
