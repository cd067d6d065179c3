#pragma once
// A mounted component: its hooks, effects, tasks, scripts and subscriptions,
// and the link that handles, refs and callbacks hold so that they can tell
// whether it is still mounted without keeping it alive.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "reactive/async/task.h"
#include "reactive/element.h"
#include "reactive/eval.h"
#include "reactive/mounted.h"
#include "reactive/observer.h"

namespace tv::rx {

class Runtime;
class EffectHook;
class ComponentInstance;

// Shared with every Handle and Ref of one component; cleared at unmount.
struct InstanceLink {
  ComponentInstance* instance = nullptr;
  Runtime* runtime = nullptr;
};

// A hook called in a different order than on the previous render: thrown by
// Cx and caught by the render that called it.
struct HookOrderChanged {
  std::size_t index;
  std::string detail;
};

class ComponentInstance final : public Observer {
 public:
  ComponentInstance(Runtime& rt, MNode* node, ComponentSpec spec, int depth);
  ~ComponentInstance() override;

  void on_dependency_changed() override;

  // The component's name for diagnostics: the name it was declared with, or
  // the render function's own name when it was given none.
  std::string name() const;

  Runtime& runtime;
  MNode* node;
  ComponentSpec spec;
  int depth;
  std::uint64_t serial;
  bool dirty = false;
  bool unmounted = false;
  int render_count = 0;
  // The hook list is settled once a render has run to its end.
  bool hooks_settled = false;
  // A handler or effect threw: the component shows an empty slot until its
  // parent gives it new props.
  bool failed = false;
  // The last failure logged, so a render failing again the same way is quiet.
  std::string last_failure;

  // Hooks by call order.
  struct Hook {
    std::type_index type = typeid(void);
    std::shared_ptr<void> data;
  };
  std::vector<Hook> hooks;
  std::size_t hook_cursor = 0;
  std::vector<std::shared_ptr<EffectHook>> effects;
  std::vector<std::shared_ptr<std::function<void()>>> unmount_fns;
  // Context values by type, each held in a signal of the provider's.
  std::map<std::type_index, std::shared_ptr<void>> provided;
  // Scripts whose channel is still open, by id.
  std::map<int, std::shared_ptr<EvalState>> evals;
  std::vector<std::uint64_t> subscriptions;
  std::vector<std::uint64_t> document_listeners;
  TaskScope scope;
  std::shared_ptr<InstanceLink> link;

  ComponentInstance* parent_component() const;
  // Ends what the hooks made (effects with their cleanups, unmount hooks,
  // subscriptions, scripts, tasks) and forgets them, so that the next render
  // builds them again from nothing.
  void teardown_hooks();
  // Ends everything the component owns: tasks, evals, subscriptions, effects,
  // then its unmount hooks.
  void unmount();
};

class EffectHook final : public Observer, public std::enable_shared_from_this<EffectHook> {
 public:
  // An effect returns nothing, or a cleanup run before its next run and when
  // it ends.
  using Body = std::function<std::function<void()>()>;

  EffectHook(Runtime& rt, ComponentInstance* owner, Body fn)
      : runtime_(rt), owner_(owner), fn_(std::move(fn)) {}
  void on_dependency_changed() override;
  void run();
  void set_fn(Body fn) { fn_ = std::move(fn); }
  // Stops the effect and runs its last cleanup.
  void kill();
  bool alive() const { return alive_; }
  int runs() const { return runs_; }

 private:
  void run_cleanup();

  Runtime& runtime_;
  ComponentInstance* owner_;
  Body fn_;
  std::function<void()> cleanup_;
  bool alive_ = true;
  bool running_ = false;
  bool queued_ = false;
  int runs_ = 0;
  friend class Runtime;
};

}  // namespace tv::rx
