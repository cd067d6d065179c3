#include "reactive/observer.h"

#include <algorithm>

namespace tv::rx {
namespace {
// Per thread: a render on the loop never sees another thread's observer.
thread_local Observer* g_current = nullptr;
}

Observer::~Observer() {
  clear_dependencies();
}

void Observer::clear_dependencies() {
  for (auto& d : deps_) {
    auto& subs = d->subscribers_;
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
  }
  deps_.clear();
}

ObserverScope::ObserverScope(Observer* o) : previous_(g_current) {
  g_current = o;
}
ObserverScope::~ObserverScope() {
  g_current = previous_;
}

Observer* current_observer() {
  return g_current;
}

void SignalNode::track() {
  Observer* o = g_current;
  if (!o) return;
  if (std::find(subscribers_.begin(), subscribers_.end(), o) != subscribers_.end()) return;
  subscribers_.push_back(o);
  o->deps_.push_back(shared_from_this());
}

void SignalNode::notify() {
  // Observers only schedule work here, but copy anyway: a scheduler may
  // unsubscribe something.
  auto subs = subscribers_;
  for (Observer* o : subs) {
    if (std::find(subscribers_.begin(), subscribers_.end(), o) != subscribers_.end())
      o->on_dependency_changed();
  }
}

}  // namespace tv::rx
