// The hooks of Cx that are not templates.
#include "reactive/cx.h"

namespace tv::rx {

// The factory passed to `hook` sets `fresh`, which tells the first render from later ones. Only
// the first creates the effect, ties it to the instance and queues it; later renders hand the
// existing effect their new function.
void Cx::effect_body(EffectHook::Body fn) {
  struct Slot {
    std::shared_ptr<EffectHook> effect;
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  if (fresh) {
    slot->effect = std::make_shared<EffectHook>(rt_, &inst_, std::move(fn));
    inst_.effects.push_back(slot->effect);
    rt_.queue_effect(slot->effect);
  } else {
    slot->effect->set_fn(std::move(fn));
  }
}

// The instance holds the same shared function object as the slot, so each render's assignment
// replaces what will run at unmount without adding a second entry.
void Cx::on_unmount(std::function<void()> fn) {
  struct Slot {
    std::shared_ptr<std::function<void()>> fn = std::make_shared<std::function<void()>>();
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  *slot->fn = std::move(fn);
  if (fresh) inst_.unmount_fns.push_back(slot->fn);
}

EvalHandle Cx::eval(std::string_view js) {
  return rt_.eval(js, &inst_);
}

void Cx::run_script(std::string js) {
  rt_.run_script(std::move(js));
}

// A handler registered once, on the first render; later renders swap the
// function it calls.
template <class Fn, class Register>
void Cx::registered_handler(Fn fn, Register&& register_once) {
  struct Slot {
    std::shared_ptr<Fn> fn;
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  // Registration is skipped here, so a message kind, event type or flags that differ on a later
  // render have no effect; only the function changes.
  if (!fresh) {
    *slot->fn = std::move(fn);
    return;
  }
  slot->fn = std::make_shared<Fn>(std::move(fn));
  register_once(slot->fn);
}

void Cx::on_message(std::string kind, MessageHandler fn) {
  registered_handler(std::move(fn), [&](const std::shared_ptr<MessageHandler>& f) {
    // Inside the component's boundary, like its event handlers.
    auto link = inst_.link;
    // Built before `kind` is moved into `subscribe`.
    std::string what = "handler of message " + kind;
    inst_.subscriptions.push_back(
        rt_.subscribe(std::move(kind), [f, link, what](const base::json::Json& m) {
          try {
            (*f)(m);
          } catch (const std::exception& e) {
            // The shared link can outlive the instance. With no instance left there is no
            // component to mark as failed, so the exception goes on to the caller.
            if (!link->instance) throw;
            link->runtime->fail_component(link->instance, what, e.what());
          }
        }));
  });
}

void Cx::on_document(std::string type, EventHandler fn, int flags) {
  registered_handler(std::move(fn), [&](const std::shared_ptr<EventHandler>& f) {
    inst_.document_listeners.push_back(rt_.listen_document(
        std::move(type), flags, [f](Event& e) { (*f)(e); }, &inst_));
  });
}

// The state is created once and kept in the hook slot, so every render gets a `Ref` to the same
// one.
Ref Cx::ref() {
  auto s = hook<RefState>([&] {
    auto r = std::make_shared<RefState>();
    r->owner = inst_.link;
    return r;
  });
  return Ref(s);
}

}  // namespace tv::rx
