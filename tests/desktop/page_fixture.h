#pragma once
// A real WebKitGTK page in an unshown window, driven from the GLib loop:
// tests mount components on it, run scripts in it and wait (by iterating the
// loop, with a deadline) for what they expect.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/json.h"
#include "desktop/web_view_host.h"
#include "reactive/async/glib_loop.h"

namespace tv::desktop::testing {

// Writes what `view` shows as a PNG at `path`; false when the page gave no
// picture or the file could not be written.
bool save_view_snapshot(GtkWidget* view, const std::string& path);

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Iterates the loop until `done` holds; fails the test after the deadline.
  bool wait_for(const std::function<bool()>& done, int deadline_ms = 20000);
  // Runs `js` in the page and returns its value as JSON (fails the test on error).
  base::json::Json js(const std::string& script);
  // The page's root container as HTML.
  std::string page_html();
  // Lets the loop run everything already due (patches, events, effects).
  void drain();
  // Moves the view into an ordinary shown window: an offscreen page neither
  // starts media nor runs animation frames, as a hidden tab would not.
  void show_in_a_real_window();
  // Writes what the view shows as a PNG at `path`; false when the page gave
  // no picture or the file could not be written.
  bool save_snapshot(const std::string& path);

  // The host's options; a test of the host's own behaviour gives its own.
  virtual WebViewHost::Options host_options() { return {}; }

  std::unique_ptr<rx::GlibLoop> loop_;
  std::unique_ptr<WebViewHost> host_;
  void* window_ = nullptr;
};

}  // namespace tv::desktop::testing
