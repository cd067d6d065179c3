#pragma once
// The GTK side of the main-thread step: the event hook that runs the step
// handlers for every event of the main window, and the windows the step
// makes transparent.

#include <cstddef>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "desktop/page_transparency.h"

namespace tv::desktop {

// Installs a GDK event handler ahead of GTK's own: every event whose window
// belongs to `main_window` runs the main steps first; a paint (expose) asks
// for one turn after it instead. Once per process.
void install_step_event_hook(GtkWidget* main_window);

// The application's toplevel windows as the step sees them.
class GtkStepTarget final : public StepTarget {
 public:
  bool on_main_thread() const override;
  std::size_t window_count() const override;
  std::optional<std::size_t> find_visible_window() const override;
  void make_window_transparent(std::size_t window) override;

 private:
  GtkWindow* window_at(std::size_t index) const;
};

}  // namespace tv::desktop
