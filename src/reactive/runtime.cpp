/*
 * Keeps the program's own tree of the page and brings it, and the page, up to date when state
 * changes. A change marks components dirty or queues effects, and either schedules one flush,
 * which renders the dirty components, sends their operations as a single batch and then runs the
 * effects. Rendering compares new elements with the MNode tree and writes the differences to
 * patch_. Messages from the page come in through deliver(), which passes them to element handlers,
 * running scripts or subscribers. Removed nodes wait in dead_ until the next send_patch(), so
 * pointers to them hold until then.
 */
#include "reactive/runtime.h"

#include <algorithm>
#include <unordered_map>

#include "base/log.h"
#include "reactive/async/executor.h"

namespace tv::rx {

MNode::MNode() = default;
MNode::~MNode() = default;

// ---------------------------------------------------------------------------
// Component instances and effects

ComponentInstance::ComponentInstance(Runtime& rt, MNode* n, ComponentSpec s, int d)
    : runtime(rt), node(n), spec(std::move(s)), depth(d), serial(rt.next_serial_++) {}

ComponentInstance::~ComponentInstance() {
  // A fallback for an instance that did not pass through forget(), which unmounts before the node
  // is freed.
  if (!unmounted) unmount();
}

void ComponentInstance::on_dependency_changed() {
  // dirty_ holds plain pointers, so an unmounted instance must not get back into it.
  if (!unmounted) runtime.mark_dirty(this);
}

ComponentInstance* ComponentInstance::parent_component() const {
  // Starts at the parent node, so an instance does not find itself; null means it is the outermost
  // component.
  for (MNode* p = node->parent; p; p = p->parent)
    if (p->component) return p->component.get();
  return nullptr;
}

void ComponentInstance::unmount() {
  if (unmounted) return;
  // Set before anything else, so that a cleanup step leading back here returns at once and changes
  // to signals no longer mark the instance.
  unmounted = true;
  runtime.forget_dirty(this);
  clear_dependencies();
  scope.cancel_all();
  for (auto& e : evals) e->close();
  evals.clear();
  for (auto id : subscriptions) runtime.unsubscribe(id);
  subscriptions.clear();
  for (auto& e : effects) e->kill();
  // The functions run last, when scripts, subscriptions and effects are already shut down. The
  // list is moved out first, so the loop does not depend on the member while foreign code runs.
  auto fns = std::move(unmount_fns);
  for (auto& f : fns)
    if (*f) (*f)();
}

void EffectHook::on_dependency_changed() {
  // Writes an effect makes to what it read do not re-run it.
  if (!alive_ || running_) return;
  // The queue holds the effect weakly; the component's effects list is what keeps it alive until
  // its turn.
  runtime_.queue_effect(shared_from_this());
}

void EffectHook::run() {
  if (!alive_) return;
  queued_ = false;
  // Dependencies are collected anew on each run. An effect that reads b only while a is true stops
  // reacting to b after a run in which a was false.
  clear_dependencies();
  running_ = true;
  {
    ObserverScope scope(this);
    fn_();
  }
  running_ = false;
  ++runs_;
}

// ---------------------------------------------------------------------------
// Cx

void Cx::effect(std::function<void()> fn) {
  // The first render creates the effect and queues it. Later renders only swap its function, so it
  // runs again when something it read changes, and then with the values captured by the latest
  // render.
  struct Slot {
    std::shared_ptr<EffectHook> effect;
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  if (fresh) {
    slot->effect = std::make_shared<EffectHook>(rt_, std::move(fn));
    inst_.effects.push_back(slot->effect);
    rt_.queue_effect(slot->effect);
  } else {
    slot->effect->set_fn(std::move(fn));
  }
}

void Cx::on_unmount(std::function<void()> fn) {
  bool fresh = false;
  // The hook's slot and unmount_fns share one function object. It is registered once and
  // overwritten on each render, so unmounting calls the function from the last render.
  auto f = hook<std::function<void()>>([&] {
    fresh = true;
    return std::make_shared<std::function<void()>>();
  });
  *f = std::move(fn);
  if (fresh) inst_.unmount_fns.push_back(f);
}

EvalHandle Cx::eval(std::string_view js) {
  // Owned by the component, so unmounting closes the script's channel and wakes a task waiting on
  // it.
  return rt_.eval(js, &inst_);
}

void Cx::run_script(std::string js) {
  rt_.run_script(std::move(js));
}

void Cx::on_message(std::string kind, MessageHandler fn) {
  struct Slot {
    std::shared_ptr<MessageHandler> fn;
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  if (fresh) {
    slot->fn = std::make_shared<MessageHandler>(std::move(fn));
    auto f = slot->fn;
    // Subscribes once, with the kind given on the first render. The lambda calls through the
    // shared pointer, so later renders replace the handler without subscribing again.
    inst_.subscriptions.push_back(
        rt_.subscribe(std::move(kind), [f](const base::json::Json& m) { (*f)(m); }));
  } else {
    *slot->fn = std::move(fn);
  }
}

// ---------------------------------------------------------------------------
// Runtime: scheduling

Runtime::Runtime(Host& host) : host_(host) {}

Runtime::~Runtime() {
  *alive_ = false;
  // Runs after the alive flag is cleared, so a flush that is already posted, or gets posted during
  // this teardown, returns without touching the runtime.
  unmount_all();
}

// Replaces whatever was mounted. The tree is built completely, components rendered included,
// before it is written as children of the root container, id 0. The batch is sent here, and
// effects queued by the first render are left to a flush.
void Runtime::mount(El root) {
  unmount_all();
  root_ = create(root, nullptr, 0);
  insert_new(root_.get(), 0, 0);
  send_patch();
  schedule_flush();
}

void Runtime::unmount_all() {
  if (!root_) return;
  // root_ is emptied first, so a cleanup function that calls this again finds nothing to do.
  auto r = std::move(root_);
  destroy(std::move(r), true);
  dirty_.clear();
  send_patch();
}

void Runtime::mark_dirty(ComponentInstance* c) {
  if (c->dirty) return;
  c->dirty = true;
  // The key orders by depth, then by age: an instance at depth 1 with serial 9 comes before one at
  // depth 2 with serial 4. Parents therefore render first and may take care of their children on
  // the way.
  dirty_.emplace(std::make_pair(c->depth, c->serial), c);
  schedule_flush();
}

void Runtime::forget_dirty(ComponentInstance* c) {
  if (!c->dirty) return;
  c->dirty = false;
  // The key is rebuilt from depth and serial, so neither may change while the instance is queued.
  dirty_.erase(std::make_pair(c->depth, c->serial));
}

void Runtime::queue_effect(const std::shared_ptr<EffectHook>& e) {
  // An effect that read three signals which all change is queued, and run, once.
  if (e->queued_) return;
  e->queued_ = true;
  effect_queue_.push_back(e);
  schedule_flush();
}

void Runtime::schedule_flush() {
  // During a flush nothing needs posting: the loop there looks at both queues again before it
  // ends.
  if (flush_scheduled_ || flushing_) return;
  flush_scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  post([this, alive] {
    auto a = alive.lock();
    // Both tests matter: the flag is gone once the runtime is destroyed, and false while its
    // destructor is still running.
    if (!a || !*a) return;
    flush();
  });
}

void Runtime::flush() {
  flush_scheduled_ = false;
  if (flushing_) return;
  flushing_ = true;
  // Effects may change state that needs another render. An effect that sets a displayed signal in
  // round 0 has the result rendered and sent in round 1, which then ends the loop if nothing more
  // changed. The limit stops effects that keep triggering each other.
  for (int round = 0; round < 100; ++round) {
    while (!dirty_.empty()) {
      // Takes the first entry afresh each time, because rendering can add entries and can remove
      // others by unmounting or rendering a child.
      auto it = dirty_.begin();
      ComponentInstance* c = it->second;
      dirty_.erase(it);
      // Cleared before rendering, so that a change made during the render can queue the component
      // again.
      c->dirty = false;
      if (c->unmounted) continue;
      render_component(c);
    }
    send_patch();
    // Comes after the batch is sent, so an effect that runs a script finds the nodes just
    // rendered.
    run_effects();
    if (dirty_.empty() && effect_queue_.empty()) break;
    if (round == 99)
      base::diag("reactive", "effects keep changing what they read; giving up this turn");
  }
  flushing_ = false;
}

void Runtime::run_effects() {
  // Effects queued while these run go into the emptied queue and wait for the next round, instead
  // of growing the list being walked.
  auto queue = std::move(effect_queue_);
  effect_queue_.clear();
  for (auto& w : queue) {
    if (auto e = w.lock()) e->run();
  }
}

void Runtime::send_patch() {
  if (!patch_.empty()) {
    // Read before take(), which sets the count back to 0.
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
// Creating and removing

std::unique_ptr<MNode> Runtime::create(const El& e, MNode* parent, int depth) {
  // Builds the program's side only; nothing reaches the page until the caller passes the result to
  // insert_new(). Components inside are rendered on the way. An element without data yields a
  // plain node that shows nothing.
  auto n = std::make_unique<MNode>();
  n->parent = parent;
  const ElData* d = e.data();
  if (!d) return n;
  n->kind = d->kind;
  n->key = d->key;
  switch (d->kind) {
    case ElKind::Empty:
      break;
    case ElKind::Text:
      n->id = next_id_++;
      n->str = d->str;
      ids_[n->id] = n.get();
      break;
    case ElKind::Element: {
      // Taken before the children are created, so ids run in document order: a div holding a text
      // and a span gets 5, 6 and 7. Template clones depend on this, since the page numbers their
      // nodes upward from a base.
      n->id = next_id_++;
      n->tag = d->tag;
      ids_[n->id] = n.get();
      n->attrs = d->attrs;
      n->listeners = d->listeners;
      if (d->input) {
        n->shown_value = d->input->value;
        n->shown_checked = d->input->checked;
        // A default counts only when the program does not control the value; it seeds the new
        // element and is not compared on later renders.
        if (!d->input->value) n->seed_value = d->input->default_value;
        if (!d->input->checked) n->seed_checked = d->input->default_checked;
      }
      if (d->raw_html || d->raw_text) {
        n->raw_html = d->raw_html;
        n->raw_text = d->raw_text;
        n->raw = d->raw ? d->raw : share_text("");
      } else {
        n->children.reserve(d->children.size());
        for (const auto& c : d->children) n->children.push_back(create(c, n.get(), depth));
      }
      break;
    }
    case ElKind::Fragment:
      n->children.reserve(d->children.size());
      for (const auto& c : d->children) n->children.push_back(create(c, n.get(), depth));
      break;
    case ElKind::Component: {
      n->component = std::make_unique<ComponentInstance>(*this, n.get(), *d->component, depth + 1);
      ComponentInstance* inst = n->component.get();
      El out;
      {
        // Hooks are matched to their slots by the order in which they are called, so each render
        // starts counting from 0.
        inst->hook_cursor = 0;
        ObserverScope scope(inst);
        Cx cx(*this, *inst);
        out = d->component->invoke(d->component->type, cx, d->component->props.get());
        ++inst->render_count;
      }
      // The observer scope has closed by now, so what children read while rendering is not charged
      // to this component. Its node has exactly this one child, which render_component() patches
      // as children[0].
      n->children.push_back(create(out, n.get(), depth + 1));
      break;
    }
  }
  return n;
}

void Runtime::insert_new(MNode* n, int parent_id, int before) {
  if (n->is_dom()) {
    patch_.insert_new(parent_id, before, *n);
    return;
  }
  // Giving each child the same target keeps their order: a and then b, both inserted before 9, end
  // up as a, b, 9.
  for (auto& c : n->children) insert_new(c.get(), parent_id, before);
}

void Runtime::insert_dom(MNode* n, int parent_id, int before) {
  if (n->is_dom()) {
    patch_.insert(parent_id, n->id, before);
    return;
  }
  for (auto& c : n->children) insert_dom(c.get(), parent_id, before);
}

void Runtime::remove_dom(MNode* n) {
  if (n->is_dom()) {
    // The page drops the whole subtree with this one node, so there is no need to descend.
    patch_.remove(n->id);
    return;
  }
  for (auto& c : n->children) remove_dom(c.get());
}

// Unmounts components (children first) and forgets page ids.
void Runtime::forget(MNode* n) {
  for (auto& c : n->children) forget(c.get());
  if (n->component) n->component->unmount();
  // From here on a late event for this id is dropped by dispatch_event().
  if (n->id) ids_.erase(n->id);
}

// Pass false for emit_remove when another operation, such as a Clear of the parent, has already
// taken the nodes off the page; the program's side is cleaned up either way.
void Runtime::destroy(std::unique_ptr<MNode> n, bool emit_remove) {
  if (emit_remove) remove_dom(n.get());
  forget(n.get());
  dead_.push_back(std::move(n));
}

// ---------------------------------------------------------------------------
// Positions in the page

int Runtime::first_dom(const MNode* n) const {
  // The search is in document order. 0 means that nothing is shown, as with an empty fragment, and
  // callers then look further along.
  if (n->is_dom()) return n->id;
  for (const auto& c : n->children) {
    int id = first_dom(c.get());
    if (id) return id;
  }
  return 0;
}

int Runtime::next_dom_after(const MNode* n) const {
  // Looks through the later siblings, then climbs out of fragments and components. In a div
  // holding a fragment of a and b followed by c, the node after b is c, found one level up.
  for (;;) {
    const MNode* p = n->parent;
    if (!p) return 0;
    auto it = std::find_if(p->children.begin(), p->children.end(),
                           [n](const auto& c) { return c.get() == n; });
    // Counts on n being in its parent's list and on that list having no moved-out slots, so call
    // it only while the tree is whole.
    for (++it; it != p->children.end(); ++it) {
      int id = first_dom(it->get());
      if (id) return id;
    }
    // What follows an element's own children lies outside it, so the answer is 0, which appends.
    if (p->kind == ElKind::Element) return 0;
    n = p;
  }
}

int Runtime::dom_parent_of(const MNode* n) const {
  for (const MNode* p = n->parent; p; p = p->parent)
    if (p->kind == ElKind::Element) return p->id;
  return 0;
}

int Runtime::depth_of(const MNode* n) const {
  // Starts at the node itself, so a component's node gives its own depth; outside any component
  // the depth is 0.
  for (const MNode* p = n; p; p = p->parent)
    if (p->component) return p->component->depth;
  return 0;
}

// ---------------------------------------------------------------------------
// Diff

bool Runtime::can_patch(const MNode& n, const El& e) const {
  const ElData* d = e.data();
  ElKind k = d ? d->kind : ElKind::Empty;
  if (n.kind != k) return false;
  // Having a key and having none also differ. A changed key therefore replaces the node, and with
  // it the state of the components inside.
  if (d && n.key != d->key) return false;
  if (k == ElKind::Element) return n.tag == d->tag;
  if (k == ElKind::Component) return n.component->spec.type == d->component->type;
  return true;
}

void Runtime::render_component(ComponentInstance* inst) {
  // The component may be rendered as part of its parent before its own turn comes; taking it out
  // of the queue first avoids a second render, yet a change made during this one can queue it
  // anew.
  forget_dirty(inst);
  El out;
  {
    inst->clear_dependencies();
    inst->hook_cursor = 0;
    ObserverScope scope(inst);
    Cx cx(*this, *inst);
    out = inst->spec.invoke(inst->spec.type, cx, inst->spec.props.get());
    ++inst->render_count;
  }
  patch(inst->node->children[0], out, inst->depth);
}

void Runtime::patch(std::unique_ptr<MNode>& slot, const El& e, int depth) {
  MNode* n = slot.get();
  if (!can_patch(*n, e)) {
    // Replace: the new node goes where the old one's first page node was.
    int parent_id = dom_parent_of(n);
    // The new nodes are placed relative to the old ones, so those must still be in the page when
    // the insert is applied. An old fragment showing 4 and 5 that is replaced by 9 gives: insert 9
    // before 4, remove 4, remove 5.
    int before = first_dom(n);
    if (!before) before = next_dom_after(n);
    auto fresh = create(e, n->parent, depth);
    insert_new(fresh.get(), parent_id, before);
    auto old = std::exchange(slot, std::move(fresh));
    destroy(std::move(old), true);
    return;
  }
  const ElData* d = e.data();
  switch (n->kind) {
    case ElKind::Empty:
      return;
    case ElKind::Text:
      if (n->str != d->str) {
        patch_.set_text(n->id, d->str);
        n->str = d->str;
      }
      return;
    case ElKind::Element:
      patch_element(n, *d, depth);
      return;
    case ElKind::Fragment:
      patch_children(n, d->children, depth);
      return;
    case ElKind::Component: {
      ComponentInstance* inst = n->component.get();
      bool same = inst->spec.same_props(inst->spec.props.get(), d->component->props.get());
      if (!same) inst->spec = *d->component;
      // With equal props and no change of its own, the component and everything below it is
      // skipped here; a dirty component further down is rendered from the queue.
      if (!same || inst->dirty) render_component(inst);
      return;
    }
  }
}

void Runtime::patch_element(MNode* n, const ElData& d, int depth) {
  const int id = n->id;
  // Attributes: changed or new, then removed.
  for (const auto& [k, v] : d.attrs) {
    auto it = std::find_if(n->attrs.begin(), n->attrs.end(),
                           [&key = k](const auto& a) { return a.first == key; });
    if (it == n->attrs.end() || it->second != v) patch_.set_attr(id, k, v);
  }
  for (const auto& [k, v] : n->attrs) {
    auto it = std::find_if(d.attrs.begin(), d.attrs.end(),
                           [&key = k](const auto& a) { return a.first == key; });
    if (it == d.attrs.end()) patch_.remove_attr(id, k);
  }
  // The old list serves both comparisons above, so it is replaced only now.
  n->attrs = d.attrs;

  // Listeners: the page only hears about a changed set; handlers swap silently.
  for (const auto& l : d.listeners) {
    auto it = std::find_if(n->listeners.begin(), n->listeners.end(),
                           [&](const Listener& o) { return o.event == l.event; });
    if (it == n->listeners.end() || it->flags != l.flags) patch_.listen(id, l.event, l.flags);
  }
  for (const auto& l : n->listeners) {
    auto it = std::find_if(d.listeners.begin(), d.listeners.end(),
                           [&](const Listener& o) { return o.event == l.event; });
    if (it == d.listeners.end()) patch_.unlisten(id, l.event);
  }
  // dispatch_event() reads handlers from this list, which is why a new handler for the same event
  // and flags needs no operation.
  n->listeners = d.listeners;

  // Controlled properties: only when they differ from what the element shows,
  // so a re-render never moves the caret or a dragged slider.
  if (d.input && d.input->value && (!n->shown_value || *n->shown_value != *d.input->value)) {
    patch_.set_value(id, *d.input->value);
    // dispatch_event() also records typed input here. If the user typed "ab" and the program
    // renders "ab", nothing is sent; if it renders "a", the value is set.
    n->shown_value = d.input->value;
  }
  if (d.input && d.input->checked &&
      (!n->shown_checked || *n->shown_checked != *d.input->checked)) {
    patch_.set_checked(id, *d.input->checked);
    n->shown_checked = d.input->checked;
  }

  if (d.raw_html || d.raw_text) {
    if (!n->children.empty()) {
      for (auto& c : n->children) forget(c.get());
      n->children.clear();
      // Must come before the raw content is set, which it would otherwise wipe out.
      patch_.clear(id);
    }
    const std::string empty;
    // Comparing the shared pointers first spares a comparison of long markup that was simply
    // passed along again.
    bool same = n->raw_html == d.raw_html && n->raw_text == d.raw_text &&
                (n->raw == d.raw || (n->raw && d.raw && *n->raw == *d.raw));
    if (!same) {
      const std::string& t = d.raw ? *d.raw : empty;
      if (d.raw_html)
        patch_.set_html(id, t);
      else
        patch_.set_text_content(id, t);
    }
    n->raw_html = d.raw_html;
    n->raw_text = d.raw_text;
    n->raw = d.raw;
    return;
  }
  if (n->raw_html || n->raw_text) {
    patch_.set_html(id, "");
    n->raw_html = n->raw_text = false;
    n->raw.reset();
  }
  patch_children(n, d.children, depth);
}

void Runtime::patch_children(MNode* parent, const std::vector<El>& next, int depth) {
  auto& old = parent->children;
  const bool in_element = parent->kind == ElKind::Element;
  // A fragment's or component's children sit in the nearest enclosing element, or in the root
  // container.
  const int dom_parent = in_element ? parent->id : dom_parent_of(parent);

  if (next.empty()) {
    if (old.empty()) return;
    if (in_element) {
      // One operation for the whole list instead of one per child.
      patch_.clear(parent->id);
      for (auto& c : old) {
        forget(c.get());
        dead_.push_back(std::move(c));
      }
    } else {
      // A fragment shares its page parent with nodes outside it, so clearing that parent would
      // remove too much.
      for (auto& c : old) destroy(std::move(c), true);
    }
    old.clear();
    return;
  }

  auto keyed = [](const El& e) { return e.data() && e.data()->key.has_value(); };
  // patch_children_keyed() reads keys without checking for them, so one unkeyed child on either
  // side sends the whole list down the path by position.
  bool all_keyed =
      !old.empty() && std::all_of(next.begin(), next.end(), keyed) &&
      std::all_of(old.begin(), old.end(), [](const auto& c) { return c->key.has_value(); });
  if (all_keyed) {
    int end_before = in_element ? 0 : next_dom_after(parent);
    patch_children_keyed(parent, next, depth, dom_parent, end_before);
    return;
  }

  // By position and type.
  std::size_t common = std::min(old.size(), next.size());
  for (std::size_t i = 0; i < common; ++i) patch(old[i], next[i], depth);
  if (old.size() > next.size()) {
    for (std::size_t i = next.size(); i < old.size(); ++i) destroy(std::move(old[i]), true);
    old.resize(next.size());
  } else if (next.size() > old.size()) {
    // Worked out after the common children are patched, since that may replace the nodes it would
    // point to. It stays right for the whole loop, as each new child goes before the same node.
    int before = in_element ? 0 : next_dom_after(parent);
    if (!in_element && !old.empty()) {
      // After the last existing child that shows anything.
      before = next_dom_after(old.back().get());
    }
    for (std::size_t i = old.size(); i < next.size(); ++i) {
      old.push_back(create(next[i], parent, depth));
      insert_new(old.back().get(), dom_parent, before);
    }
  }
}

namespace {

// Indices (into `seq`) of one longest strictly increasing subsequence,
// ignoring entries of -1.
std::vector<int> longest_increasing(const std::vector<int>& seq) {
  // tails[l] is the entry with the smallest value that ends a run of l + 1 entries, and prev links
  // each entry to the one before it in its run. For 2, 0, 1, 3 tails ends as indices 1, 2, 3, so
  // the values 0, 1, 3 form the run and only the 2 is left out.
  std::vector<int> tails;  // indices into seq
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int idx, int v) { return seq[idx] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end())
      tails.push_back(i);
    else
      *it = i;
  }
  std::vector<int> out(tails.size());
  // Follows the links back from the last entry of the longest run, filling out from its end.
  // Without any run the loop does not start, so the -1 is not used as an index.
  int k = tails.empty() ? -1 : tails.back();
  for (int j = static_cast<int>(tails.size()) - 1; j >= 0; --j) {
    out[j] = k;
    k = prev[k];
  }
  return out;
}

}  // namespace

// Every child on both sides must have a key; end_before is the page node that follows the list, or
// 0. Going from a, b, c, d to a, c, b, d, the ends a and d are trimmed and c, b come from old
// positions 2, 1. The run keeps b in place, so a single insert moves c before it.
void Runtime::patch_children_keyed(MNode* parent, const std::vector<El>& next, int depth,
                                   int dom_parent, int end_before) {
  auto& old = parent->children;
  const std::size_t old_n = old.size(), new_n = next.size();

  // Common prefix and suffix need no moves.
  std::size_t start = 0;
  while (start < old_n && start < new_n && *old[start]->key == *next[start].data()->key) {
    patch(old[start], next[start], depth);
    ++start;
  }
  std::size_t old_end = old_n, new_end = new_n;
  // Stops at start on both sides, so no child is matched from both ends when one list is shorter.
  while (old_end > start && new_end > start &&
         *old[old_end - 1]->key == *next[new_end - 1].data()->key) {
    patch(old[old_end - 1], next[new_end - 1], depth);
    --old_end;
    --new_end;
  }

  std::vector<std::unique_ptr<MNode>> result(new_n);
  for (std::size_t i = 0; i < start; ++i) result[i] = std::move(old[i]);
  for (std::size_t i = 0; i < new_n - new_end; ++i)
    result[new_end + i] = std::move(old[old_end + i]);

  // Middle: reuse by key, create the rest, remove what is gone. The order
  // in the page is settled before the reused nodes are patched, so that a
  // patch replacing something inside them sees a consistent tree.
  std::unordered_map<std::string_view, std::size_t> old_index;
  // If old children share a key, only the first is entered; the others find no match and are
  // destroyed below.
  for (std::size_t i = start; i < old_end; ++i) old_index.emplace(*old[i]->key, i);
  std::vector<int> source(new_end - start, -1);
  for (std::size_t j = start; j < new_end; ++j) {
    auto it = old_index.find(*next[j].data()->key);
    // A child with the same key but another type is not reused: the old one stays in old to be
    // destroyed and a new one is created.
    if (it != old_index.end() && can_patch(*old[it->second], next[j])) {
      source[j - start] = static_cast<int>(it->second);
      result[j] = std::move(old[it->second]);
      // Each old child is given out once, so a second new child with the same key is created
      // afresh.
      old_index.erase(it);
    }
  }
  // Holds only if no end was trimmed and no entry was taken from the index, so all old children
  // are leaving.
  const bool none_kept = start == 0 && old_end == old_n && old_index.size() == old_n;
  if (none_kept && parent->kind == ElKind::Element) {
    // Every child goes: one operation empties the element (a replaced list).
    patch_.clear(parent->id);
    // The nodes are already gone from the page with the Clear, so no removals are written.
    for (std::size_t i = 0; i < old_n; ++i) destroy(std::move(old[i]), false);
  } else {
    for (std::size_t i = start; i < old_end; ++i)
      if (old[i]) destroy(std::move(old[i]), true);
  }

  // Nodes on the longest increasing run of old positions stay; the others move.
  std::vector<int> lis = longest_increasing(source);
  std::vector<bool> stays(source.size(), false);
  for (int i : lis) stays[i] = true;

  int before = end_before;
  for (std::size_t j = new_end; j < new_n; ++j) {
    // Suffix children that show nothing are passed over; if all of them do, end_before remains the
    // target.
    int id = first_dom(result[j].get());
    if (id) {
      before = id;
      break;
    }
  }
  // Goes from back to front, so the node that each insert names as its successor is already in its
  // final place.
  for (std::size_t j = new_end; j-- > start;) {
    std::size_t m = j - start;
    if (!result[j]) {
      result[j] = create(next[j], parent, depth);
      insert_new(result[j].get(), dom_parent, before);
    } else if (!stays[m]) {
      insert_dom(result[j].get(), dom_parent, before);
    }
    int id = first_dom(result[j].get());
    // A child that shows nothing leaves the target as it was, so the child before it lands in
    // front of the next visible one.
    if (id) before = id;
  }
  for (auto& r : result) r->parent = parent;
  old = std::move(result);
  // Created children have source -1 and are already up to date; the trimmed ends were patched
  // above.
  for (std::size_t j = start; j < new_end; ++j)
    if (source[j - start] >= 0) patch(old[j], next[j], depth);
}

// ---------------------------------------------------------------------------
// Page messages

void Runtime::deliver(std::string_view raw) {
  // Checked before parsing, so an oversized message costs no parsing work.
  if (raw.size() > kMaxPageMessageBytes) {
    base::diag("page", "message of {} bytes dropped (limit {})", raw.size(), kMaxPageMessageBytes);
    return;
  }
  auto parsed = base::json::parse(raw);
  if (!parsed.ok()) {
    base::diag("page", "unreadable message dropped: {}", parsed.error().chain());
    return;
  }
  const base::json::Json& msg = *parsed;
  std::string kind;
  // A message is either a bare string, which is its kind, or an object with a kind field. The
  // built-in kinds below are recognised only in objects.
  if (msg.is_string()) {
    kind = msg.get<std::string>();
  } else if (msg.is_object() && msg.contains("kind") && msg["kind"].is_string()) {
    kind = msg["kind"].get<std::string>();
  } else {
    base::diag("page", "message without a kind dropped");
    return;
  }

  if (msg.is_object() && kind == "__ev") {
    dispatch_event(base::json::Obj(msg));
    return;
  }
  if (msg.is_object() && (kind == "__eval" || kind == "__eval_done")) {
    auto eid = msg.find("eid");
    if (eid == msg.end() || !eid->is_number_integer()) {
      base::diag("page", "{} message without an integer eid dropped", kind);
      return;
    }
    int id = eid->get<int>();
    auto it = evals_.find(id);
    // Can happen in normal use: the component was unmounted while its script was still running in
    // the page.
    if (it == evals_.end()) {
      base::diag("page", "{} for closed script {} dropped", kind, id);
      return;
    }
    if (kind == "__eval_done") {
      close_eval(id);
    } else {
      auto data = msg.find("data");
      it->second->deliver(data == msg.end() ? base::json::Json() : *data);
    }
    return;
  }

  bool handled = false;
  // Copy: a handler may unsubscribe (and unmount components) while we iterate.
  std::vector<MessageHandler> targets;
  for (const auto& [id, sub] : subscribers_)
    if (sub.first == kind) targets.push_back(sub.second);
  for (auto& h : targets) {
    handled = true;
    // The handlers are copies, so one that was unsubscribed by an earlier handler in this round is
    // still called.
    h(msg);
  }
  if (!handled) base::diag("page", "message of unknown kind {} dropped", base::json::quote(kind));
}

namespace {

bool read_string(const base::json::Json& data, const char* key, std::string& out) {
  auto it = data.find(key);
  // The output is left as it was when the key is missing or not a string; the result lets the
  // caller tell a missing value from an empty one.
  if (it == data.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool read_bool(const base::json::Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_boolean() && it->get<bool>();
}

double read_number(const base::json::Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

void Runtime::dispatch_event(const base::json::Obj& msg) {
  const base::json::Json* id_json = msg.find("id");
  const base::json::Json* type_json = msg.find("type");
  if (!id_json || !id_json->is_number_integer() || !type_json || !type_json->is_string()) {
    base::diag("page", "event without an integer id and a type dropped");
    return;
  }
  const int id = id_json->get<int>();
  auto it = ids_.find(id);
  // The page may have sent the event before it applied the batch that removed the element.
  if (it == ids_.end()) {
    base::diag("page", "event for element {} that no longer exists dropped", id);
    return;
  }
  Event ev;
  ev.type = type_json->get<std::string>();
  ev.target_id = id;
  static const base::json::Json kEmpty = base::json::Json::object();
  const base::json::Json* data = msg.find("data");
  if (!data || !data->is_object()) data = &kEmpty;
  bool has_value = read_string(*data, "value", ev.value);
  ev.checked = read_bool(*data, "checked");
  read_string(*data, "key", ev.key);
  ev.shift = read_bool(*data, "shift");
  ev.ctrl = read_bool(*data, "ctrl");
  ev.meta = read_bool(*data, "meta");
  ev.alt = read_bool(*data, "alt");
  ev.x = read_number(*data, "x");
  ev.y = read_number(*data, "y");
  ev.button = static_cast<int>(read_number(*data, "button"));

  // What the user typed is what the element now shows.
  MNode* target = it->second;
  if (target->kind == ElKind::Element && (ev.type == "input" || ev.type == "change")) {
    if (has_value) target->shown_value = ev.value;
    // An event that says nothing about checked must not turn the recorded state to false, so
    // presence is tested apart from the value read above.
    if (data->contains("checked")) target->shown_checked = ev.checked;
  }

  // Bubble over the program's own tree. Handlers may unmount nodes, so each
  // step looks the next element up by id again.
  std::vector<int> path;
  for (MNode* n = target; n; n = n->parent)
    if (n->kind == ElKind::Element) path.push_back(n->id);
  for (int el_id : path) {
    auto found = ids_.find(el_id);
    // A handler further in removed this element, which ends the bubbling; ancestors beyond it are
    // not called.
    if (found == ids_.end()) break;
    EventHandler h;
    // Copies the handler out, so it stays valid if running it changes the listener list. With two
    // listeners for one type the last one wins.
    for (const auto& l : found->second->listeners)
      if (l.event == ev.type) h = l.handler;
    if (!h) continue;
    ev.current_id = el_id;
    h(ev);
    if (ev.propagation_stopped()) break;
  }
}

std::uint64_t Runtime::subscribe(std::string kind, MessageHandler fn) {
  std::uint64_t id = next_subscription_++;
  subscribers_.emplace(id, std::make_pair(std::move(kind), std::move(fn)));
  return id;
}

void Runtime::unsubscribe(std::uint64_t id) {
  subscribers_.erase(id);
}

// ---------------------------------------------------------------------------
// Scripts

void EvalState::deliver(base::json::Json v) {
  if (!open) return;
  inbox.push_back(std::move(v));
  if (waiter) {
    // Cleared before waking, so each wait is woken once and a resumed task can start waiting
    // again. The value is already in the inbox by then.
    auto h = std::exchange(waiter, {});
    wake(waiter_state, h);
  }
}

void EvalState::close() {
  if (!open) return;
  // close() and Runtime::close_eval() call each other. Clearing open and runtime first ends the
  // circle after one turn, whichever of them is called first.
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
  // Registered before the script starts, so that its first message finds the entry.
  evals_[s->id] = s;
  if (owner) owner->evals.push_back(s);
  // The script becomes the body of an async function with send and recv as parameters. The line
  // breaks around it keep a trailing // comment in the script from swallowing the closing brace.
  std::string script =
      fmt::format("__tv.evalRun({},async function(send,recv){{\n{}\n}});", s->id, js);
  host_.run_script(std::move(script));
  return EvalHandle(s);
}

void Runtime::run_script(std::string js) {
  host_.run_script(std::move(js));
}

void Runtime::send_to_eval(int eval_id, const base::json::Json& v) {
  base::json::Writer w(base::json::Style::Compact);
  // JSON text can stand directly as an argument in the call, so the value needs no further
  // quoting.
  w.json(v);
  host_.run_script(fmt::format("__tv.evalIn({},{});", eval_id, w.str()));
}

void Runtime::close_eval(int eval_id) {
  auto it = evals_.find(eval_id);
  if (it == evals_.end()) return;
  // This copy keeps the state alive after its map entry is erased. runtime is cleared before
  // close(), which therefore does not call back here and just wakes a waiting task.
  auto s = it->second;
  evals_.erase(it);
  s->runtime = nullptr;
  s->close();
}

}  // namespace tv::rx
