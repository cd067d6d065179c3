#pragma once
// The reactive runtime: mounts a root component on a host, re-renders the
// components whose signals changed (batched: many writes in one turn cause one
// pass, parents before children), sends the resulting patch stream, runs
// effects, and routes page events and messages back to the program.
//
// Faults stay where they happen: a render, handler or effect that throws is
// caught at its component, which is logged once and shows an empty slot while
// the rest of the window goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/component.h"
#include "reactive/element.h"
#include "reactive/eval.h"
#include "reactive/event.h"
#include "reactive/host.h"
#include "reactive/mounted.h"
#include "reactive/observer.h"
#include "reactive/patch.h"
#include "reactive/signal.h"

namespace tv::rx {

class Cx;

// Page messages are refused above this size. Dropped and pasted images come
// in pieces below it (see page_files.h).
inline constexpr std::size_t kMaxPageMessageBytes = 1 << 20;

// The page id of the layer above the page's content that portals render into.
inline constexpr int kLayerId = -1;

using MessageHandler = std::function<void(const base::json::Json&)>;

class FileTransfers;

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
  // The page was replaced by a fresh one that holds nothing of what was sent
  // (its web process ended and it was loaded again): sends what the program's
  // copy holds now as one batch, then starts the open scripts again. What
  // lived only in the old page (scroll positions, a script's own variables,
  // text typed where the program does not follow it) is gone.
  void remount();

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

  // Window and document events by type, for `owner` (whose boundary catches
  // what the handler throws; may be null).
  std::uint64_t listen_document(std::string type, int flags, EventHandler fn,
                                ComponentInstance* owner);
  void unlisten_document(std::uint64_t id);

  EvalHandle eval(std::string_view js, ComponentInstance* owner);
  void run_script(std::string js);
  void send_to_eval(int eval_id, const base::json::Json& v);
  void close_eval(int eval_id);

  // Diagnostics for tests and benchmarks.
  std::size_t patches_sent() const { return patches_sent_; }
  std::size_t last_patch_ops() const { return last_patch_ops_; }
  std::size_t last_patch_bytes() const { return last_patch_bytes_; }
  std::size_t open_evals() const { return evals_.size(); }
  std::size_t renders() const { return renders_; }
  const MNode* find_node(int id) const;
  MNode* root() { return root_.get(); }

  // Internal, used by the instance and effect hooks.
  void mark_dirty(ComponentInstance* c);
  void forget_dirty(ComponentInstance* c);
  void queue_effect(const std::shared_ptr<EffectHook>& e);
  // A handler or effect of `c` threw: logged once, and the component shows an
  // empty slot until its parent gives it new props.
  void fail_component(ComponentInstance* c, std::string_view where, std::string_view what);
  std::uint64_t next_serial() { return next_serial_++; }

 private:
  friend class Cx;
  friend class ComponentInstance;

  // Reconciliation (reconcile.cpp, keyed_children.cpp).
  std::unique_ptr<MNode> create(const El& e, MNode* parent, int depth);
  // A node made by create(): its whole page subtree in one operation.
  void insert_new(MNode* n, int parent_id, int before);
  // The portals inside a subtree just inserted: their content to the layer.
  void insert_portals_within(MNode* n);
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
  // Calls the render function inside the component's boundary.
  El run_render(ComponentInstance* inst);
  bool can_patch(const MNode& n, const El& e) const;
  void attach_ref(MNode* n, const ElData& d);

  // Positions in the page (positions.cpp).
  int first_dom(const MNode* n) const;
  int next_dom_after(const MNode* n) const;
  // Where new children at the end of `parent` go.
  int end_of(const MNode* parent) const;
  int dom_parent_of(const MNode* n) const;
  // The element a portal's content belongs to in the program's tree
  // (kLayerId for none).
  int portal_owner_of(const MNode* n) const;

  // Page input (page_input.cpp). `extra` are files that did not come
  // through the page (a pasted clipboard image).
  void route_message(std::string_view raw);
  void deliver_event(const base::json::Json& msg, bool document);
  void dispatch_event(const base::json::Obj& msg, std::vector<EventFile> extra);
  void dispatch_document_event(const base::json::Obj& msg, std::vector<EventFile> extra);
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

  struct DocumentListener {
    std::string type;
    int flags = 0;
    std::shared_ptr<EventHandler> fn;
    std::shared_ptr<InstanceLink> owner;
  };
  std::map<std::uint64_t, DocumentListener> document_listeners_;
  // What the page listens to on the window or document, by type: the flags sent.
  std::map<std::string, int> document_types_;
  void sync_document_type(const std::string& type);

  struct OpenEval {
    std::shared_ptr<EvalState> state;
    std::shared_ptr<InstanceLink> owner;
    // The script as sent, to start it again in a page loaded afresh.
    std::string script;
  };
  std::map<int, OpenEval> evals_;
  int next_eval_ = 1;
  std::unique_ptr<FileTransfers> transfers_;

  std::size_t patches_sent_ = 0;
  std::size_t last_patch_ops_ = 0;
  std::size_t last_patch_bytes_ = 0;
  std::size_t renders_ = 0;
};

}  // namespace tv::rx

// Components are written against Cx; it comes with the runtime.
#include "reactive/cx.h"
