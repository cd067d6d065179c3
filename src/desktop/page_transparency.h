#pragma once
// The page's part of the main-thread step: once per process it makes the
// main window transparent, and on every call it gives the player's reconciler
// a turn when one is given. It runs as a main step (main_step.h). The web view
// keeps the ground its host gave it: the native layers lie above the page,
// and a view composited by its changes alone needs an opaque one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tv::desktop {

// What the step needs of the windowing system; the GTK host provides the
// real one, tests a list of fake windows.
class StepTarget {
 public:
  virtual ~StepTarget() = default;
  virtual bool on_main_thread() const = 0;
  virtual std::size_t window_count() const = 0;
  // The first visible window that is not one of the toolkit's own (popups,
  // tooltips); nothing when there is none.
  virtual std::optional<std::size_t> find_visible_window() const = 0;
  virtual void make_window_transparent(std::size_t window) = 0;
};

class MainStep {
 public:
  // `reconcile` runs on every call made on the main thread (the native
  // player installs its reconciler there; empty: nothing to reconcile).
  MainStep(StepTarget& target, std::function<void()> reconcile);

  void operator()();
  bool transparency_applied() const { return transparency_applied_; }

 private:
  // The failure text, or nothing once applied; no attempt on an empty list.
  std::optional<std::string> try_transparency();

  StepTarget& target_;
  std::function<void()> reconcile_;
  bool transparency_applied_ = false;
};

// Adds a MainStep over the real windows as a main step (loop thread); the id
// removes it with remove_main_step.
std::uint64_t add_page_transparency_step(std::function<void()> reconcile = {});

}  // namespace tv::desktop
