#pragma once
// What the reactive runtime needs of whatever shows the page: the WebKitGTK
// window in the application, an in-memory DOM in tests. Both receive the
// same patch stream and scripts.

#include <functional>
#include <optional>
#include <string>

namespace tv::rx {

class Host {
 public:
  virtual ~Host() = default;
  // One batch of patch operations (JSON, see patch.h), applied at once.
  virtual void apply_patch(std::string batch) = 0;
  // A script for the page; its text was built with JSON literals only.
  virtual void run_script(std::string js) = 0;
  // The image on the system clipboard as PNG bytes, or nothing. A paste's
  // page data carries no image files (the engine does not expose them), so
  // the runtime asks here before it hands a paste to its handlers. `done`
  // may run at once or later on the loop.
  virtual void read_clipboard_image(std::function<void(std::optional<std::string>)> done) {
    done(std::nullopt);
  }
};

}  // namespace tv::rx
