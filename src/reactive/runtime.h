#pragma once
// The reactive runtime: mounts a root component on a host, re-renders the
// components whose signals changed (batched: many writes in one turn cause one
// pass, parents before children), sends the resulting patch stream, runs
// effects, and routes page events and messages back to the program.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/element.h"
#include "reactive/eval.h"
#include "reactive/host.h"
#include "reactive/mounted.h"
#include "reactive/observer.h"
#include "reactive/patch.h"
#include "reactive/signal.h"

namespace tv::rx {

class Runtime;
class EffectHook;

// Page messages are refused above this size.
inline constexpr std::size_t kMaxPageMessageBytes = 1 << 20;

using MessageHandler = std::function<void(const base::json::Json&)>;

class ComponentInstance final : public Observer {
 public:
  ComponentInstance(Runtime& rt, MNode* node, ComponentSpec spec, int depth);
  ~ComponentInstance() override;

  void on_dependency_changed() override;

  Runtime& runtime;
  MNode* node;
  ComponentSpec spec;
  int depth;
  std::uint64_t serial;
  bool dirty = false;
  bool unmounted = false;
  int render_count = 0;

  // Hooks by call order.
  struct Hook {
    std::type_index type = typeid(void);
    std::shared_ptr<void> data;
  };
  std::vector<Hook> hooks;
  std::size_t hook_cursor = 0;
  std::vector<std::shared_ptr<EffectHook>> effects;
  std::vector<std::shared_ptr<std::function<void()>>> unmount_fns;
  std::map<std::type_index, std::shared_ptr<void>> provided;
  std::vector<std::shared_ptr<EvalState>> evals;
  std::vector<std::uint64_t> subscriptions;
  TaskScope scope;

  ComponentInstance* parent_component() const;
  // Ends everything the component owns: tasks, evals, subscriptions, effects,
  // then its unmount hooks.
  void unmount();
};

class EffectHook final : public Observer, public std::enable_shared_from_this<EffectHook> {
 public:
  EffectHook(Runtime& rt, std::function<void()> fn) : runtime_(rt), fn_(std::move(fn)) {}
  void on_dependency_changed() override;
  void run();
  void set_fn(std::function<void()> fn) { fn_ = std::move(fn); }
  void kill() {
    alive_ = false;
    clear_dependencies();
  }
  bool alive() const { return alive_; }
  int runs() const { return runs_; }

 private:
  Runtime& runtime_;
  std::function<void()> fn_;
  bool alive_ = true;
  bool running_ = false;
  bool queued_ = false;
  int runs_ = 0;
  friend class Runtime;
};

// The hooks context a component's render receives.
class Cx {
 public:
  Cx(Runtime& rt, ComponentInstance& inst) : rt_(rt), inst_(inst) {}

  // State made on the first render and kept until unmount.
  template <class T>
  Signal<T> signal(T initial = T{});
  // A plain (non-reactive) cell, shared with closures.
  template <class T>
  std::shared_ptr<T> cell(T initial = T{});
  // A value computed once, on the first render.
  template <class F>
  auto& once(F make);
  // Runs after the first render, and again after a signal it read changed.
  void effect(std::function<void()> fn);
  // Runs when the component unmounts.
  void on_unmount(std::function<void()> fn);
  // Context for descendants, by type.
  template <class T>
  void provide(T value);
  // The nearest ancestor's provided T, or nullptr.
  template <class T>
  const T* consume() const;
  // Tasks cancelled when the component unmounts.
  void spawn(Task<void> task) { inst_.scope.spawn(std::move(task)); }
  TaskScope& scope() { return inst_.scope; }
  // A script with a channel, owned by this component.
  EvalHandle eval(std::string_view js);
  // A fire-and-forget script.
  void run_script(std::string js);
  // Page messages of one kind while the component is mounted (first render only).
  void on_message(std::string kind, MessageHandler fn);

  Runtime& runtime() { return rt_; }
  ComponentInstance& instance() { return inst_; }

 private:
  template <class T>
  std::shared_ptr<T> hook(const std::function<std::shared_ptr<T>()>& make);

  Runtime& rt_;
  ComponentInstance& inst_;
};

class Runtime {
 public:
  explicit Runtime(Host& host);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Renders `root` into the page's root container (id 0) and sends the patch.
  void mount(El root);
  // Unmounts everything (cancelling tasks, running unmount hooks).
  void unmount_all();

  // Re-renders what is dirty, sends the patch, runs effects; repeats until
  // nothing is left. Normally posted to the loop after a signal write.
  void flush();
  void schedule_flush();

  // A message posted by the page (JSON text). Untrusted: anything malformed
  // is dropped with a diagnostic line.
  void deliver(std::string_view raw);

  // Page messages by kind ("stage_rect"), or bare strings by their text.
  std::uint64_t subscribe(std::string kind, MessageHandler fn);
  void unsubscribe(std::uint64_t id);

  EvalHandle eval(std::string_view js, ComponentInstance* owner);
  void run_script(std::string js);
  void send_to_eval(int eval_id, const base::json::Json& v);
  void close_eval(int eval_id);

  // Diagnostics for tests and benchmarks.
  std::size_t patches_sent() const { return patches_sent_; }
  std::size_t last_patch_ops() const { return last_patch_ops_; }
  std::size_t last_patch_bytes() const { return last_patch_bytes_; }
  const MNode* find_node(int id) const;
  MNode* root() { return root_.get(); }

  // Internal, used by the instance and effect hooks.
  void mark_dirty(ComponentInstance* c);
  void forget_dirty(ComponentInstance* c);
  void queue_effect(const std::shared_ptr<EffectHook>& e);

 private:
  friend class Cx;

  std::unique_ptr<MNode> create(const El& e, MNode* parent, int depth);
  // A node made by create(): its whole page subtree in one operation.
  void insert_new(MNode* n, int parent_id, int before);
  // A node already in the page: moved.
  void insert_dom(MNode* n, int parent_id, int before);
  void remove_dom(MNode* n);
  void destroy(std::unique_ptr<MNode> n, bool emit_remove);
  void forget(MNode* n);
  void patch(std::unique_ptr<MNode>& slot, const El& e, int depth);
  void patch_element(MNode* n, const ElData& d, int depth);
  void patch_children(MNode* parent, const std::vector<El>& next, int depth);
  void patch_children_keyed(MNode* parent, const std::vector<El>& next, int depth, int dom_parent,
                            int end_before);
  void render_component(ComponentInstance* inst);
  bool can_patch(const MNode& n, const El& e) const;

  int first_dom(const MNode* n) const;
  int next_dom_after(const MNode* n) const;
  int dom_parent_of(const MNode* n) const;
  int depth_of(const MNode* n) const;

  void dispatch_event(const base::json::Obj& msg);
  void send_patch();
  void run_effects();

  Host& host_;
  std::unique_ptr<MNode> root_;
  // Removed nodes, already forgotten, freed once the patch is on its way.
  std::vector<std::unique_ptr<MNode>> dead_;
  PatchWriter patch_;
  int next_id_ = 1;
  std::unordered_map<int, MNode*> ids_;
  std::map<std::pair<int, std::uint64_t>, ComponentInstance*> dirty_;
  std::vector<std::weak_ptr<EffectHook>> effect_queue_;
  bool flush_scheduled_ = false;
  bool flushing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t next_serial_ = 1;

  std::map<std::uint64_t, std::pair<std::string, MessageHandler>> subscribers_;
  std::uint64_t next_subscription_ = 1;
  std::map<int, std::shared_ptr<EvalState>> evals_;
  int next_eval_ = 1;

  std::size_t patches_sent_ = 0;
  std::size_t last_patch_ops_ = 0;
  std::size_t last_patch_bytes_ = 0;

  friend class ComponentInstance;
};

// ---------------------------------------------------------------------------
// Cx templates

template <class T>
std::shared_ptr<T> Cx::hook(const std::function<std::shared_ptr<T>()>& make) {
  auto& hooks = inst_.hooks;
  std::size_t i = inst_.hook_cursor++;
  if (i < hooks.size()) {
    if (hooks[i].type == std::type_index(typeid(T)))
      return std::static_pointer_cast<T>(hooks[i].data);
    // Hooks called in a different order: the old state cannot be trusted.
    hooks.resize(i);
  }
  auto v = make();
  hooks.push_back({std::type_index(typeid(T)), v});
  return v;
}

template <class T>
Signal<T> Cx::signal(T initial) {
  return *hook<Signal<T>>([&] { return std::make_shared<Signal<T>>(std::move(initial)); });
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

template <class T>
void Cx::provide(T value) {
  inst_.provided[std::type_index(typeid(T))] = std::make_shared<T>(std::move(value));
}

template <class T>
const T* Cx::consume() const {
  for (ComponentInstance* c = inst_.parent_component(); c; c = c->parent_component()) {
    auto it = c->provided.find(std::type_index(typeid(T)));
    if (it != c->provided.end()) return static_cast<const T*>(it->second.get());
  }
  return nullptr;
}

}  // namespace tv::rx
