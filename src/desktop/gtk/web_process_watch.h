#pragma once
// Notices a page's web process that has stopped answering. The engine flags
// a process that leaves input unanswered for a few seconds, but nothing asks
// a page nobody touches (a video playing, the user away): a small script
// sent now and then asks it too. Either way, once the process has been
// silent for the grace period while watched, `on_silent` runs (once, until
// restart()).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace tv::desktop {

class WebProcessWatch {
 public:
  struct Timing {
    // How long the process may go without answering.
    std::int64_t grace_ms = 10000;
    // How often the page is asked while it is watched.
    std::int64_t ask_every_ms = 2000;
  };

  // On the GLib main context's thread.
  WebProcessWatch(WebKitWebView* view, Timing timing,
                  std::function<void(std::int64_t silent_ms)> on_silent);
  ~WebProcessWatch();
  WebProcessWatch(const WebProcessWatch&) = delete;
  WebProcessWatch& operator=(const WebProcessWatch&) = delete;

  // Watched only while the page runs: a process still starting up may take
  // long on a busy machine without being stuck.
  void set_watching(bool on);
  // The process was replaced: what the old one left unanswered is forgotten.
  void restart();

 private:
  void on_responsive_changed();
  void tick();
  void arm();
  void ask();
  void check();

  WebKitWebView* view_;
  Timing timing_;
  std::function<void(std::int64_t)> on_silent_;
  bool watching_ = false;
  unsigned timer_ = 0;  // the GLib source of the next tick
  std::int64_t due_at_ = 0;  // when it should run
  // Bumped by restart(): answers from an older process are ignored.
  std::uint64_t generation_ = 1;
  // Since when the outstanding question has waited, and since when the
  // engine says the process is unresponsive.
  std::optional<std::int64_t> asked_at_;
  std::optional<std::int64_t> unresponsive_since_;
  std::shared_ptr<WebProcessWatch*> self_ = std::make_shared<WebProcessWatch*>(this);
};

}  // namespace tv::desktop
