// Page input: messages the page posts (events, script channels, file
// pieces, messages by kind), checked and routed to their receivers.
#include <exception>

#include "base/log.h"
#include "reactive/page_files.h"
#include "reactive/runtime.h"

namespace tv::rx {

using base::json::Json;

void Runtime::deliver(std::string_view raw) {
  route_message(raw);
  // What the handlers changed is drawn now rather than on a later turn of
  // the loop, where whatever else became ready meanwhile would run first:
  // the user is waiting for this patch.
  if (flush_scheduled_ && !flushing_) flush();
}

void Runtime::route_message(std::string_view raw) {
  if (raw.size() > kMaxPageMessageBytes) {
    base::diag("page", "message of {} bytes dropped (limit {})", raw.size(), kMaxPageMessageBytes);
    return;
  }
  auto parsed = base::json::parse(raw);
  if (!parsed.ok()) {
    base::diag("page", "unreadable message dropped: {}", parsed.error().chain());
    return;
  }
  const Json& msg = *parsed;
  std::string kind;
  if (msg.is_string()) {
    kind = msg.get<std::string>();
  } else if (msg.is_object() && msg.contains("kind") && msg["kind"].is_string()) {
    kind = msg["kind"].get<std::string>();
  } else {
    base::diag("page", "message without a kind dropped");
    return;
  }

  if (msg.is_object() && (kind == "__ev" || kind == "__doc")) {
    deliver_event(msg, kind == "__doc");
    return;
  }
  if (msg.is_object() && kind == "__file") {
    transfers_->piece(msg);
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
    if (it == evals_.end()) {
      base::diag("page", "{} for closed script {} dropped", kind, id);
      return;
    }
    if (kind == "__eval_done") {
      close_eval(id);
    } else {
      auto data = msg.find("data");
      it->second.state->deliver(data == msg.end() ? Json() : *data);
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
    try {
      h(msg);
    } catch (const std::exception& e) {
      base::diag("page", "handler of message {} threw: {}", base::json::quote(kind), e.what());
    }
  }
  if (!handled) base::diag("page", "message of unknown kind {} dropped", base::json::quote(kind));
}

namespace {

// The component whose boundary catches what a handler on `n` throws.
std::shared_ptr<InstanceLink> owner_link(const MNode* n) {
  for (; n; n = n->parent)
    if (n->component) return n->component->link;
  return nullptr;
}

// Runs a handler inside its component's boundary.
void call_handler(Runtime& rt, const EventHandler& h, Event& ev,
                  const std::shared_ptr<InstanceLink>& owner) {
  try {
    h(ev);
  } catch (const std::exception& e) {
    if (owner && owner->instance)
      rt.fail_component(owner->instance, "handler of " + ev.type, e.what());
    else
      base::diag("reactive", "handler of {} threw: {}", ev.type, e.what());
  } catch (...) {
    if (owner && owner->instance)
      rt.fail_component(owner->instance, "handler of " + ev.type, "unknown exception");
  }
}

}  // namespace

namespace {

bool is_paste_without_files(const Json& msg) {
  auto type = msg.find("type");
  if (type == msg.end() || !type->is_string() || type->get_ref<const std::string&>() != "paste")
    return false;
  auto data = msg.find("data");
  if (data == msg.end() || !data->is_object()) return true;
  auto files = data->find("files");
  return files == data->end() || !files->is_array() || files->empty();
}

}  // namespace

void Runtime::deliver_event(const Json& msg, bool document) {
  auto dispatch = [this, document](const Json& m, std::vector<EventFile> extra) {
    if (document)
      dispatch_document_event(base::json::Obj(m), std::move(extra));
    else
      dispatch_event(base::json::Obj(m), std::move(extra));
  };
  if (!is_paste_without_files(msg)) {
    dispatch(msg, {});
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  host_.read_clipboard_image([alive, msg, dispatch](std::optional<std::string> png) {
    auto a = alive.lock();
    if (!a || !*a) return;
    std::vector<EventFile> extra;
    if (png) {
      EventFile f;
      f.name = "clipboard.png";
      f.type = "image/png";
      f.size = png->size();
      if (png->size() > kMaxImageBytes) {
        f.refused = true;
        base::diag("page", "pasted image of {} bytes refused: images above {} bytes are not read",
                   f.size, kMaxImageBytes);
      } else {
        f.bytes = std::move(*png);
      }
      extra.push_back(std::move(f));
    }
    dispatch(msg, std::move(extra));
  });
}

void Runtime::dispatch_event(const base::json::Obj& msg, std::vector<EventFile> extra) {
  const Json* id_json = msg.find("id");
  const Json* type_json = msg.find("type");
  if (!id_json || !id_json->is_number_integer() || !type_json || !type_json->is_string()) {
    base::diag("page", "event without an integer id and a type dropped");
    return;
  }
  const int id = id_json->get<int>();
  auto it = ids_.find(id);
  if (it == ids_.end()) {
    base::diag("page", "event for element {} that no longer exists dropped", id);
    return;
  }
  Event ev;
  ev.type = type_json->get<std::string>();
  ev.target_id = id;
  static const Json kEmpty = Json::object();
  const Json* data = msg.find("data");
  if (!data || !data->is_object()) data = &kEmpty;
  read_event_data(*data, ev, *transfers_);
  for (auto& f : extra) ev.files.push_back(std::move(f));
  const bool has_value = data->contains("value") && (*data)["value"].is_string();

  // What the user typed is what the element now shows.
  MNode* target = it->second;
  const bool entry = target->kind == ElKind::Element && (ev.type == "input" || ev.type == "change");
  // A render gave it a value or checked state (a seeded element is the page's).
  const bool controlled = entry && (target->shown_value || target->shown_checked) && !target->seed_value &&
                          !target->seed_checked;
  if (entry) {
    if (has_value) target->shown_value = ev.value;
    if (data->contains("checked")) target->shown_checked = ev.checked;
  }

  // Where each listening element's box starts, for positions relative to it.
  const Json* rects = nullptr;
  if (auto r = data->find("rects"); r != data->end() && r->is_object()) rects = &*r;
  auto local = [&](int el_id) {
    ev.local_x = ev.local_y = 0;
    if (!rects) return;
    auto box = rects->find(std::to_string(el_id));
    if (box == rects->end() || !box->is_array() || box->size() != 2 || !(*box)[0].is_number() ||
        !(*box)[1].is_number())
      return;
    ev.local_x = ev.x - (*box)[0].get<double>();
    ev.local_y = ev.y - (*box)[1].get<double>();
  };

  // Bubble over the program's own tree (through portals to their owners).
  // Events that do not bubble in the DOM reach only their target. Handlers
  // may unmount nodes, so each step looks the next element up by id again.
  std::vector<int> path;
  for (MNode* n = target; n; n = n->parent) {
    if (n->kind == ElKind::Element) path.push_back(n->id);
    if (!event_bubbles(ev.type)) break;
  }
  for (int el_id : path) {
    auto found = ids_.find(el_id);
    if (found == ids_.end()) break;
    EventHandler h;
    for (const auto& l : found->second->listeners)
      if (l.event == ev.type) h = l.handler;
    if (!h) continue;
    ev.current_id = el_id;
    local(el_id);
    call_handler(*this, h, ev, owner_link(found->second));
    if (ev.propagation_stopped()) break;
  }
  // A handler that refuses what was entered (a number out of range) changes
  // nothing, so nothing would render a controlled element again and it would
  // keep showing the refused text. Its owner renders once more; the diff puts
  // the held value back only where it differs from what the element shows.
  if (!controlled) return;
  auto still = ids_.find(id);  // a handler may have removed it
  if (still == ids_.end()) return;
  if (auto owner = owner_link(still->second); owner && owner->instance) mark_dirty(owner->instance);
}

void Runtime::dispatch_document_event(const base::json::Obj& msg, std::vector<EventFile> extra) {
  const Json* type_json = msg.find("type");
  if (!type_json || !type_json->is_string()) {
    base::diag("page", "document event without a type dropped");
    return;
  }
  Event ev;
  ev.type = type_json->get<std::string>();
  static const Json kEmpty = Json::object();
  const Json* data = msg.find("data");
  if (!data || !data->is_object()) data = &kEmpty;
  read_event_data(*data, ev, *transfers_);
  for (auto& f : extra) ev.files.push_back(std::move(f));
  ev.local_x = ev.x;
  ev.local_y = ev.y;
  std::vector<DocumentListener> targets;
  for (const auto& [id, l] : document_listeners_)
    if (l.type == ev.type) targets.push_back(l);
  for (auto& l : targets) {
    if (l.owner && !l.owner->instance) continue;  // unmounted by an earlier handler
    call_handler(*this, *l.fn, ev, l.owner);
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

std::uint64_t Runtime::listen_document(std::string type, int flags, EventHandler fn,
                                       ComponentInstance* owner) {
  std::uint64_t id = next_subscription_++;
  std::string t = type;
  document_listeners_.emplace(
      id, DocumentListener{std::move(type), flags, std::make_shared<EventHandler>(std::move(fn)),
                           owner ? owner->link : nullptr});
  sync_document_type(t);
  return id;
}

void Runtime::unlisten_document(std::uint64_t id) {
  auto it = document_listeners_.find(id);
  if (it == document_listeners_.end()) return;
  std::string type = it->second.type;
  document_listeners_.erase(it);
  sync_document_type(type);
}

// Tells the page what it listens to for `type`: the union of the flags, or
// nothing once no listener is left.
void Runtime::sync_document_type(const std::string& type) {
  bool any = false;
  int flags = 0;
  for (const auto& [id, l] : document_listeners_) {
    if (l.type != type) continue;
    any = true;
    flags |= l.flags;
  }
  auto it = document_types_.find(type);
  if (!any) {
    if (it == document_types_.end()) return;
    document_types_.erase(it);
    patch_.unlisten_document(type);
  } else {
    if (it != document_types_.end() && it->second == flags) return;
    document_types_[type] = flags;
    patch_.listen_document(type, flags);
  }
  schedule_flush();  // the patch goes out with the next pass
}

}  // namespace tv::rx
