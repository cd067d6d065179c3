// Reconciliation: making the program's copy of the page from a render's
// elements, and patching it (and the page) to the next render's.
#include <algorithm>

#include "reactive/ref.h"
#include "reactive/runtime.h"

namespace tv::rx {

// ---------------------------------------------------------------------------
// Creating and removing

void Runtime::attach_ref(MNode* n, const ElData& d) {
  if (n->ref == d.ref) return;
  if (n->ref && n->ref->id == n->id) n->ref->id = 0;
  n->ref = d.ref;
  if (n->ref) n->ref->id = n->id;
}

std::unique_ptr<MNode> Runtime::create(const El& e, MNode* parent, int depth) {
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
      n->id = next_id_++;
      n->tag = d->tag;
      ids_[n->id] = n.get();
      n->attrs = d->attrs;
      n->listeners = d->listeners;
      if (d->ref) attach_ref(n.get(), *d);
      if (d->input) {
        n->shown_value = d->input->value;
        n->shown_checked = d->input->checked;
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
    case ElKind::Portal:
      n->children.reserve(d->children.size());
      for (const auto& c : d->children) n->children.push_back(create(c, n.get(), depth));
      break;
    case ElKind::Component: {
      n->component = std::make_unique<ComponentInstance>(*this, n.get(), *d->component, depth + 1);
      El out = run_render(n->component.get());
      n->children.push_back(create(out, n.get(), depth + 1));
      break;
    }
  }
  for (const auto& c : n->children)
    if (c->is_portal() || c->has_portal) n->has_portal = true;
  return n;
}

void Runtime::insert_portals_within(MNode* n) {
  for (auto& c : n->children) {
    if (c->is_portal())
      insert_new(c.get(), kLayerId, 0);
    else if (c->has_portal)
      insert_portals_within(c.get());
  }
}

void Runtime::insert_new(MNode* n, int parent_id, int before) {
  if (n->is_dom()) {
    patch_.insert_new(parent_id, before, *n);
    if (n->has_portal) insert_portals_within(n);
    // The layer is not where the content belongs: the page follows the link
    // to the owner when it looks for listeners.
    if (parent_id == kLayerId) {
      int owner = portal_owner_of(n);
      if (owner != kLayerId) patch_.link_portal(n->id, owner);
    }
    return;
  }
  if (n->is_portal()) {
    for (auto& c : n->children) insert_new(c.get(), kLayerId, 0);
    return;
  }
  for (auto& c : n->children) insert_new(c.get(), parent_id, before);
}

void Runtime::insert_dom(MNode* n, int parent_id, int before) {
  if (n->is_dom()) {
    patch_.insert(parent_id, n->id, before);
    return;
  }
  if (n->is_portal()) return;  // its content stays in the layer
  for (auto& c : n->children) insert_dom(c.get(), parent_id, before);
}

void Runtime::remove_dom(MNode* n) {
  if (n->is_dom()) {
    patch_.remove(n->id);
    return;
  }
  if (n->is_portal()) return;  // removed by forget(), which every removal reaches
  for (auto& c : n->children) remove_dom(c.get());
}

// Unmounts components (children first) and forgets page ids. A portal's
// content is removed from the layer here: removing or clearing the portal's
// place in the page does not reach it.
void Runtime::forget(MNode* n) {
  if (n->is_portal())
    for (auto& c : n->children) remove_dom(c.get());
  for (auto& c : n->children) forget(c.get());
  if (n->component) n->component->unmount();
  if (n->ref && n->ref->id == n->id) n->ref->id = 0;
  if (n->id) ids_.erase(n->id);
}

void Runtime::destroy(std::unique_ptr<MNode> n, bool emit_remove) {
  if (emit_remove) remove_dom(n.get());
  forget(n.get());
  dead_.push_back(std::move(n));
}

// ---------------------------------------------------------------------------
// Diff

bool Runtime::can_patch(const MNode& n, const El& e) const {
  const ElData* d = e.data();
  ElKind k = d ? d->kind : ElKind::Empty;
  if (n.kind != k) return false;
  if (d && n.key != d->key) return false;
  if (k == ElKind::Element) return n.tag == d->tag;
  if (k == ElKind::Component) return n.component->spec.type == d->component->type;
  return true;
}

void Runtime::patch(std::unique_ptr<MNode>& slot, const El& e, int depth) {
  MNode* n = slot.get();
  if (!can_patch(*n, e)) {
    // Replace: the new node goes where the old one's first page node was.
    int parent_id = dom_parent_of(n);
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
    case ElKind::Portal:
      patch_children(n, d->children, depth);
      return;
    case ElKind::Component: {
      ComponentInstance* inst = n->component.get();
      bool same = inst->spec.same_props(inst->spec.props.get(), d->component->props.get());
      if (!same) {
        inst->spec = *d->component;
        inst->failed = false;  // new props: another try
      }
      if (!same || inst->dirty) render_component(inst);
      return;
    }
  }
}

void Runtime::patch_element(MNode* n, const ElData& d, int depth) {
  const int id = n->id;
  attach_ref(n, d);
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
  n->listeners = d.listeners;

  // Controlled properties: only when they differ from what the element shows,
  // so a re-render never moves the caret or a dragged slider.
  if (d.input && d.input->value && (!n->shown_value || *n->shown_value != *d.input->value)) {
    patch_.set_value(id, *d.input->value);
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
      patch_.clear(id);
    }
    const std::string empty;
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
  const int dom_parent =
      in_element ? parent->id : (parent->is_portal() ? kLayerId : dom_parent_of(parent));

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
      for (auto& c : old) destroy(std::move(c), true);
    }
    old.clear();
    return;
  }

  // Keys on either side: matched by key, the unkeyed by their order among
  // the unkeyed, so a header row beside a keyed list changes nothing.
  auto keyed = [](const El& e) { return e.data() && e.data()->key.has_value(); };
  bool any_keyed = !old.empty() && (std::any_of(next.begin(), next.end(), keyed) ||
                                    std::any_of(old.begin(), old.end(),
                                                [](const auto& c) { return c->key.has_value(); }));
  if (any_keyed) {
    patch_children_keyed(parent, next, depth, dom_parent, end_of(parent));
    return;
  }

  // By position and type.
  std::size_t common = std::min(old.size(), next.size());
  for (std::size_t i = 0; i < common; ++i) patch(old[i], next[i], depth);
  if (old.size() > next.size()) {
    for (std::size_t i = next.size(); i < old.size(); ++i) destroy(std::move(old[i]), true);
    old.resize(next.size());
  } else if (next.size() > old.size()) {
    int before = end_of(parent);
    if (!in_element && !parent->is_portal() && !old.empty()) {
      // After the last existing child that shows anything.
      before = next_dom_after(old.back().get());
    }
    for (std::size_t i = old.size(); i < next.size(); ++i) {
      old.push_back(create(next[i], parent, depth));
      insert_new(old.back().get(), dom_parent, before);
    }
  }
}

}  // namespace tv::rx
