#pragma once
// What an event handler receives: the page's data for the event, and the
// power to stop it bubbling further up the program's tree.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tv::rx {

// A file dropped or pasted into the page. Images up to kMaxImageBytes come
// with their bytes; other files with their name, type and size only.
struct EventFile {
  std::string name;
  std::string type;  // MIME type as the page gives it ("image/png")
  std::uint64_t size = 0;
  std::optional<std::string> bytes;
  // An image above the limit: named, its bytes never read.
  bool refused = false;
};

// Images dropped or pasted reach the program up to this size.
inline constexpr std::uint64_t kMaxImageBytes = 40ull << 20;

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
  // Pointer position relative to the element whose handler runs now (its
  // border box's top left corner).
  double local_x = 0;
  double local_y = 0;
  int button = 0;
  int buttons = 0;  // MouseEvent.buttons: the buttons held down
  // Wheel events.
  double delta_x = 0, delta_y = 0, delta_z = 0;
  int delta_mode = 0;  // 0 pixels, 1 lines, 2 pages
  // Drop and paste: the plain text and the files carried.
  std::string text;
  std::vector<EventFile> files;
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
