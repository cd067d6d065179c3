#pragma once
// Dependency tracking: a render or an effect is an Observer; every signal it
// reads while it is the current observer subscribes it. Loop thread only.

#include <memory>
#include <vector>

namespace tv::rx {

class SignalNode;

class Observer {
 public:
  Observer() = default;
  virtual ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // A signal read in the last run changed. Implementations only schedule work.
  virtual void on_dependency_changed() = 0;

  // Drops every subscription (before a re-run, and at the end).
  void clear_dependencies();
  std::size_t dependency_count() const { return deps_.size(); }

 private:
  friend class SignalNode;
  std::vector<std::shared_ptr<SignalNode>> deps_;
};

// Makes `o` the current observer for its lifetime (nullptr: reads track nothing).
class ObserverScope {
 public:
  explicit ObserverScope(Observer* o);
  ~ObserverScope();
  ObserverScope(const ObserverScope&) = delete;
  ObserverScope& operator=(const ObserverScope&) = delete;

 private:
  Observer* previous_;
};

Observer* current_observer();

// The untyped part of every signal: who to tell.
class SignalNode : public std::enable_shared_from_this<SignalNode> {
 public:
  virtual ~SignalNode() = default;
  // Subscribes the current observer, if any.
  void track();
  // Tells every subscriber; they stay subscribed until they re-run.
  void notify();
  std::size_t subscriber_count() const { return subscribers_.size(); }

 private:
  friend class Observer;
  std::vector<Observer*> subscribers_;
};

}  // namespace tv::rx
