/*
 * Ties what a component owns to the time it is mounted. A changed dependency marks the instance
 * dirty or queues an effect with the runtime, which does the rendering. unmount clears the shared
 * link before it tears the hooks down, and Handle calls do nothing once their component is no
 * longer mounted.
 */
#include "reactive/component.h"

#include "base/log.h"
#include "reactive/handle.h"
#include "reactive/runtime.h"

namespace tv::rx {

MNode::MNode() = default;
MNode::~MNode() = default;

ComponentInstance::ComponentInstance(Runtime& rt, MNode* n, ComponentSpec s, int d)
    : runtime(rt),
      node(n),
      spec(std::move(s)),
      depth(d),
      serial(rt.next_serial()),
      link(std::make_shared<InstanceLink>(InstanceLink{this, &rt})) {}

ComponentInstance::~ComponentInstance() {
  if (!unmounted) unmount();
}

void ComponentInstance::on_dependency_changed() {
  if (!unmounted) runtime.mark_dirty(this);
}

std::string ComponentInstance::name() const {
  if (spec.name && *spec.name) return spec.name;
  return detail::render_function_name(spec.type, spec.fn_type);
}

// The walk starts above the component's own node, so a context lookup never finds a value the
// component itself provides. Nodes without a component are skipped, and the topmost component gets
// null.
ComponentInstance* ComponentInstance::parent_component() const {
  for (MNode* p = node->parent; p; p = p->parent)
    if (p->component) return p->component.get();
  return nullptr;
}

void ComponentInstance::teardown_hooks() {
  scope.cancel_all();
  // This list, like the effects and unmount hooks below, is moved out before its entries run, so
  // one that reaches back into the instance cannot invalidate the loop.
  auto open = std::move(evals);
  evals.clear();
  for (auto& [id, e] : open) e->close();
  for (auto id : subscriptions) runtime.unsubscribe(id);
  subscriptions.clear();
  for (auto id : document_listeners) runtime.unlisten_document(id);
  document_listeners.clear();
  auto fx = std::move(effects);
  effects.clear();
  for (auto& e : fx) e->kill();
  auto fns = std::move(unmount_fns);
  unmount_fns.clear();
  hooks.clear();
  // Left true, this would make Cx::hook throw HookOrderChanged on the next render's first hook,
  // since the list is now empty.
  hooks_settled = false;
  for (auto& f : fns) {
    if (!*f) continue;
    try {
      (*f)();
    } catch (const std::exception& e) {
      base::diag("reactive", "{}: unmount hook threw: {}", name(), e.what());
    }
  }
}

void ComponentInstance::unmount() {
  if (unmounted) return;
  // Set before anything is torn down, so a cleanup that writes a signal no longer marks this
  // instance dirty and a nested unmount returns at once.
  unmounted = true;
  link->instance = nullptr;
  link->runtime = nullptr;
  runtime.forget_dirty(this);
  clear_dependencies();
  teardown_hooks();
}

// ---------------------------------------------------------------------------
// Effects

void EffectHook::on_dependency_changed() {
  // Writes an effect makes to what it read do not re-run it.
  if (!alive_ || running_) return;
  runtime_.queue_effect(shared_from_this());
}

void EffectHook::run_cleanup() {
  // Taking the cleanup out of the member first means it runs at most once, even if it ends its own
  // effect.
  auto c = std::move(cleanup_);
  cleanup_ = nullptr;
  if (!c) return;
  try {
    c();
  } catch (const std::exception& e) {
    if (owner_) runtime_.fail_component(owner_, "effect cleanup", e.what());
  } catch (...) {
    if (owner_) runtime_.fail_component(owner_, "effect cleanup", "unknown exception");
  }
}

void EffectHook::kill() {
  if (!alive_) return;
  alive_ = false;
  clear_dependencies();
  run_cleanup();
}

void EffectHook::run() {
  if (!alive_) return;
  queued_ = false;
  run_cleanup();
  // Dependencies are collected afresh on each run: an effect that read A last time and reads only
  // B now is no longer queued by A. The old cleanup runs before the observer scope opens, so its
  // reads are not recorded for this effect.
  clear_dependencies();
  running_ = true;
  try {
    ObserverScope scope(this);
    cleanup_ = fn_();
  } catch (const std::exception& e) {
    running_ = false;
    if (owner_) runtime_.fail_component(owner_, "effect", e.what());
    return;
  } catch (...) {
    running_ = false;
    if (owner_) runtime_.fail_component(owner_, "effect", "unknown exception");
    return;
  }
  running_ = false;
  ++runs_;
}

// ---------------------------------------------------------------------------
// Handles

void Handle::spawn(Task<void> task) const {
  if (!mounted()) return;  // the task's frame is destroyed unstarted
  link_->instance->scope.spawn(std::move(task));
}

EvalHandle Handle::eval(std::string_view js) const {
  // unmount clears both link pointers together, so this one check covers the runtime and the
  // instance.
  if (!mounted()) return EvalHandle();
  return link_->runtime->eval(js, link_->instance);
}

void Handle::run_script(std::string js) const {
  if (!mounted()) return;
  link_->runtime->run_script(std::move(js));
}

}  // namespace tv::rx
