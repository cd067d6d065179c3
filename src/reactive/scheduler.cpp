// Scheduling: which components render when, effects after each pass, and the
// boundary every render, handler and effect runs inside.
#include <exception>

#include "base/log.h"
#include "reactive/async/executor.h"
#include "reactive/page_files.h"
#include "reactive/runtime.h"

namespace tv::rx {

Runtime::Runtime(Host& host) : host_(host), transfers_(std::make_unique<FileTransfers>()) {}

Runtime::~Runtime() {
  *alive_ = false;
  // The flag goes false before teardown, so a flush already posted returns at its check instead of
  // running on a runtime being destroyed.
  unmount_all();
}

void Runtime::mount(El root) {
  unmount_all();
  root_ = create(root, nullptr, 0);
  insert_new(root_.get(), 0, 0);
  send_patch();
  schedule_flush();
}

void Runtime::unmount_all() {
  if (!root_) return;
  // `root_` is empty before anything is destroyed, so a nested call returns at once. `dirty_` is
  // cleared afterwards, which also drops raw pointers added during the teardown.
  auto r = std::move(root_);
  destroy(std::move(r), true);
  dirty_.clear();
  send_patch();
}

void Runtime::mark_dirty(ComponentInstance* c) {
  if (c->dirty) return;
  c->dirty = true;
  // Ordered by depth, then serial: a component at depth 1 renders before one at depth 3, whichever
  // was marked first. The same pair must find the entry again in `forget_dirty`.
  dirty_.emplace(std::make_pair(c->depth, c->serial), c);
  schedule_flush();
}

void Runtime::forget_dirty(ComponentInstance* c) {
  if (!c->dirty) return;
  c->dirty = false;
  dirty_.erase(std::make_pair(c->depth, c->serial));
}

void Runtime::queue_effect(const std::shared_ptr<EffectHook>& e) {
  if (e->queued_) return;
  e->queued_ = true;
  effect_queue_.push_back(e);
  schedule_flush();
}

void Runtime::schedule_flush() {
  // No post is needed during a flush, whose rounds look at both queues again.
  if (flush_scheduled_ || flushing_) return;
  flush_scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  post([this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    flush();
  });
}

void Runtime::flush() {
  flush_scheduled_ = false;
  if (flushing_) return;
  // Whatever happens inside, the next flush finds the runtime ready.
  struct Flushing {
    bool& f;
    explicit Flushing(bool& flag) : f(flag) { f = true; }
    ~Flushing() { f = false; }
  } guard(flushing_);
  // One round renders what is dirty, sends the patch and runs the effects. An effect that marks a
  // component dirty gets it rendered in the next round, and the limit keeps effects that trigger
  // each other from holding the loop for ever.
  for (int round = 0; round < 100; ++round) {
    while (!dirty_.empty()) {
      auto it = dirty_.begin();
      ComponentInstance* c = it->second;
      // Entry and flag go before the render, so a mark made while it renders is kept as new work.
      dirty_.erase(it);
      c->dirty = false;
      if (c->unmounted) continue;
      render_component(c);
    }
    send_patch();
    // Effects come after the patch, so a script they run reaches the host behind the changes it
    // may depend on.
    run_effects();
    if (dirty_.empty() && effect_queue_.empty()) break;
    if (round == 99)
      base::diag("reactive", "effects keep changing what they read; giving up this turn");
  }
}

void Runtime::run_effects() {
  // Effects queued while these run land in the emptied member and wait for the next round. The
  // entries are weak: an effect destroyed meanwhile is skipped.
  auto queue = std::move(effect_queue_);
  effect_queue_.clear();
  for (auto& w : queue) {
    if (auto e = w.lock()) e->run();
  }
}

void Runtime::send_patch() {
  if (!patch_.empty()) {
    last_patch_ops_ = static_cast<std::size_t>(patch_.count());
    std::string batch = patch_.take();
    last_patch_bytes_ = batch.size();
    ++patches_sent_;
    host_.apply_patch(std::move(batch));
  }
  // Freed while the page applies the batch rather than before it is sent.
  dead_.clear();
}

const MNode* Runtime::find_node(int id) const {
  auto it = ids_.find(id);
  return it == ids_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Boundaries

namespace {

void log_failure(ComponentInstance* c, std::string_view where, std::string_view what) {
  std::string line = fmt::format("{} threw: {}", where, what);
  // A repeated identical failure is logged once. A successful render clears the stored line, so
  // the same failure after it is logged again.
  if (c->last_failure == line) return;
  c->last_failure = line;
  base::diag("reactive", "component {}: {}; it shows an empty slot", c->name(), line);
}

}  // namespace

void Runtime::fail_component(ComponentInstance* c, std::string_view where, std::string_view what) {
  if (!c || c->unmounted) return;
  log_failure(c, where, what);
  // The flag makes the next `run_render` return nothing, which empties the slot through the
  // ordinary patch.
  c->failed = true;
  mark_dirty(c);
}

El Runtime::run_render(ComponentInstance* inst) {
  if (inst->failed) {
    // Nothing it read can bring it back; new props from its parent can.
    inst->clear_dependencies();
    return nothing();
  }
  // The second attempt is for a hook order change alone, after the teardown; other exceptions
  // return an empty slot at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    inst->clear_dependencies();
    inst->hook_cursor = 0;
    try {
      El out;
      {
        ObserverScope scope(inst);
        Cx cx(*this, *inst);
        out = inst->spec.invoke(inst->spec.type, cx, inst->spec.props.get());
      }
      // Catches a render that stopped short: with 3 hooks stored and 2 called, the cursor is 2 and
      // the hooks are rebuilt.
      if (inst->hooks_settled && inst->hook_cursor != inst->hooks.size())
        throw HookOrderChanged{inst->hook_cursor, "fewer hooks than on the last render"};
      inst->hooks_settled = true;
      ++inst->render_count;
      ++renders_;
      inst->last_failure.clear();
      return out;
    } catch (const HookOrderChanged& h) {
      // Old effects and subscriptions must not stay registered beside new
      // ones: everything the hooks made goes, and the render starts afresh.
      base::diag("reactive",
                 "component {}: hook {} called in a different order ({}); its hooks are torn down "
                 "and rebuilt",
                 inst->name(), h.index, h.detail);
      inst->teardown_hooks();
    } catch (const std::exception& e) {
      log_failure(inst, "render", e.what());
      return nothing();
    } catch (...) {
      log_failure(inst, "render", "unknown exception");
      return nothing();
    }
  }
  log_failure(inst, "render", "hook order changed again on a fresh render");
  return nothing();
}

void Runtime::render_component(ComponentInstance* inst) {
  // Drops a pending entry, so a component rendered by this call is not rendered again for the same
  // mark.
  forget_dirty(inst);
  El out = run_render(inst);
  patch(inst->node->children[0], out, inst->depth);
}

}  // namespace tv::rx
