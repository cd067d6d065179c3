#pragma once
// What an event handler receives: the page's data for the event, and the
// power to stop it bubbling further up the program's tree.

#include <functional>
#include <string>

namespace tv::rx {

struct Event {
  std::string type;      // "click", "input", "keydown", ...
  std::string value;     // the target's value; for a checkbox "true" or "false"
  bool checked = false;  // the target's checked state (checkboxes, radios)
  std::string key;       // KeyboardEvent.key
  bool shift = false;
  bool ctrl = false;
  bool meta = false;
  bool alt = false;
  double x = 0;  // pointer position in the window (clientX / clientY)
  double y = 0;
  int button = 0;
  int target_id = 0;   // the element the event happened on
  int current_id = 0;  // the element whose handler runs now

  void stop_propagation() { stopped_ = true; }
  bool propagation_stopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

using EventHandler = std::function<void(Event&)>;

// Flags a listener declares to the page, applied there at once.
enum ListenFlags : int {
  kPreventDefault = 1,
};

}  // namespace tv::rx
