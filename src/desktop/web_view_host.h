#pragma once
// The WebKitGTK side of the component framework: a web view that loads the
// page from the program's own scheme, receives the patch stream and scripts,
// and passes page messages to the reactive runtime.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "desktop/reload_limit.h"
#include "reactive/host.h"
#include "reactive/runtime.h"

typedef struct _GtkWidget GtkWidget;

namespace tv::desktop {

class WebProcessWatch;

// The scheme that serves the page ("tv://app/") and the asset routes
// ("tv://app/videos/...").
inline constexpr const char* kPageScheme = "tv";
inline constexpr const char* kPageUrl = "tv://app/";

// What an evaluation ends with when the page's web process ended before it
// answered (the page is loaded again; the script did not run in the new one).
inline constexpr std::string_view kPageEndedError = "the page's web process ended before it answered";

class WebViewHost final : public rx::Host {
 public:
  struct Options {
    // The view accepts a WebDriver session (the program ran with --automation).
    bool automation = false;
    // The colour the view shows until the page paints (any colour CSS takes).
    // Opaque, the view composites only what the page changed; otherwise it
    // stays clear and composites the whole view for every change.
    std::string ground;
    // How long the page's web process may leave the program unanswered
    // before it is ended and the page loaded again, and how often a page
    // nobody touches is asked.
    std::int64_t unanswered_grace_ms = 10000;
    std::int64_t ask_every_ms = 2000;
    // A page whose web process ends is loaded again at most this many times
    // within the window; after that it is left blank.
    int most_reloads = 3;
    std::int64_t reload_window_ms = 60000;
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

  // True while the page runtime runs; `fn` runs once it first has (at once
  // if it has).
  bool ready() const { return ready_; }
  void when_ready(std::function<void()> fn);

  // How many times a page loaded again after its web process ended was
  // mounted, and whether the reloads were given up (tests).
  int remounts() const { return remounts_; }
  bool reloads_given_up() const { return reloads_given_up_; }

  // Evaluates `js` and hands its value as JSON text (tests and benchmarks),
  // or an error: kPageEndedError when the page's web process ended first.
  void evaluate(std::string js, std::function<void(base::Result<std::string>)> done);

  // Messages the page posted, before the runtime sees them (tests).
  std::function<void(const std::string&)> message_tap;

  // Called by the page message handler.
  void on_page_message(std::string text);
  // Called when the page's web process ended (crashed, killed, or ended for
  // not answering); `why` says which, for the log.
  void on_web_process_ended(const char* why);

 private:
  void send(std::string js);
  void on_ready();
  void end_silent_web_process(std::int64_t silent_ms);

  GtkWidget* view_ = nullptr;
  bool ready_ = false;
  // The page was mounted once and its web process has ended since: the next
  // page to start is mounted from what the runtime holds, and until then
  // patches and scripts have nowhere to go (the remount sends what counts).
  bool remount_on_ready_ = false;
  int remounts_ = 0;
  bool reloads_given_up_ = false;
  // How many times the page's web process ended; shared with evaluations
  // under way, which may outlive the host.
  std::shared_ptr<int> web_process_ends_ = std::make_shared<int>(0);
  ReloadLimit reloads_;
  std::unique_ptr<WebProcessWatch> watch_;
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
