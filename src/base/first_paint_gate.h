#pragma once
// Work that would compete with the window's first screen for the CPU (library
// walks, media tools, backend requests, the sync threads) waits until that
// screen has been drawn. The desktop host holds the gate from its start and
// opens it once the page has painted the root's first patch; work handed in
// meanwhile then runs on the opening thread, in the order it came. A gate
// nobody holds (tests, programs without a window) runs work at once.

#include <functional>
#include <mutex>
#include <vector>

namespace base {

class FirstPaintGate {
 public:
  void hold();
  // Runs what waited, in order, outside the lock: work may hand in more work.
  void open();
  // Runs `work` now when the gate is open, else when it opens.
  void after(std::function<void()> work);
  bool held() const;

 private:
  mutable std::mutex mu_;
  bool held_ = false;
  std::vector<std::function<void()>> waiting_;
};

// The process's gate.
FirstPaintGate& first_paint_gate();

}  // namespace base
