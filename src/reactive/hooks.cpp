// The hooks of Cx that are not templates.
#include "reactive/cx.h"

namespace tv::rx {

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
    inst_.subscriptions.push_back(
        rt_.subscribe(std::move(kind), [f](const base::json::Json& m) { (*f)(m); }));
  } else {
    *slot->fn = std::move(fn);
  }
}

void Cx::on_document(std::string type, EventHandler fn, int flags) {
  struct Slot {
    std::shared_ptr<EventHandler> fn;
  };
  bool fresh = false;
  auto slot = hook<Slot>([&] {
    fresh = true;
    return std::make_shared<Slot>();
  });
  if (fresh) {
    slot->fn = std::make_shared<EventHandler>(std::move(fn));
    auto f = slot->fn;
    inst_.document_listeners.push_back(rt_.listen_document(
        std::move(type), flags, [f](Event& e) { (*f)(e); }, &inst_));
  } else {
    *slot->fn = std::move(fn);
  }
}

Ref Cx::ref() {
  auto s = hook<RefState>([&] {
    auto r = std::make_shared<RefState>();
    r->owner = inst_.link;
    return r;
  });
  return Ref(s);
}

}  // namespace tv::rx
