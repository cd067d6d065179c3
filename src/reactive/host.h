#pragma once
// What the reactive runtime needs of whatever shows the page: the WebKitGTK
// window in the application, an in-memory DOM in tests. Both receive the
// same patch stream and scripts.

#include <string>

namespace tv::rx {

class Host {
 public:
  virtual ~Host() = default;
  // One batch of patch operations (JSON, see patch.h), applied at once.
  virtual void apply_patch(std::string batch) = 0;
  // A script for the page; its text was built with JSON literals only.
  virtual void run_script(std::string js) = 0;
};

}  // namespace tv::rx
