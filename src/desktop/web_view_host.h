#pragma once
// The WebKitGTK side of the component framework: a web view that loads the
// page from the program's own scheme, receives the patch stream and scripts,
// and passes page messages to the reactive runtime.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "reactive/host.h"
#include "reactive/runtime.h"

typedef struct _GtkWidget GtkWidget;

namespace tv::desktop {

// The scheme that serves the page ("tv://app/") and the asset routes
// ("tv://app/videos/...").
inline constexpr const char* kPageScheme = "tv";
inline constexpr const char* kPageUrl = "tv://app/";

class WebViewHost final : public rx::Host {
 public:
  struct Options {
    // The view accepts a WebDriver session (the program ran with --automation).
    bool automation = false;
    // The colour the view shows until the page paints (any colour CSS takes).
    // Opaque, the view composites only what the page changed; otherwise it
    // stays clear and composites the whole view for every change.
    std::string ground;
  };

  explicit WebViewHost(Options options);
  ~WebViewHost() override;
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // The WebKitWebView, to be packed into a window.
  GtkWidget* widget() const { return view_; }
  rx::Runtime& runtime() { return *runtime_; }

  void apply_patch(std::string batch) override;
  void run_script(std::string js) override;
  void read_clipboard_image(std::function<void(std::optional<std::string>)> done) override;
  // The selection pasted images are read from: "CLIPBOARD" unless a test
  // gives one of its own (tests running side by side share one display).
  void set_clipboard_selection(std::string name) { clipboard_selection_ = std::move(name); }

  // True once the page runtime has started; `fn` runs then (at once if it has).
  bool ready() const { return ready_; }
  void when_ready(std::function<void()> fn);

  // Evaluates `js` and hands its value as JSON text (tests and benchmarks).
  void evaluate(std::string js, std::function<void(base::Result<std::string>)> done);

  // Messages the page posted, before the runtime sees them (tests).
  std::function<void(const std::string&)> message_tap;

  // Called by the page message handler.
  void on_page_message(std::string text);

 private:
  void send(std::string js);

  GtkWidget* view_ = nullptr;
  bool ready_ = false;
  std::string clipboard_selection_ = "CLIPBOARD";
  std::vector<std::string> pending_;
  std::vector<std::function<void()>> on_ready_;
  std::unique_ptr<rx::Runtime> runtime_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Registers the page scheme with the default web context (once).
void register_page_scheme();
// The page: a root container and the page runtime.
std::string page_html();

}  // namespace tv::desktop
