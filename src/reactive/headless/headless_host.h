#pragma once
// A host for component tests: the runtime's patch stream goes to an
// in-memory DOM, the loop is virtual, and the test plays the page: it queries
// elements, types, clicks, presses keys, answers evaluated scripts and
// advances the clock.
//
//   rx::headless::HeadlessHost host;
//   host.mount(rx::component(LoginScreen));
//   host.input(host.get(".login-input"), "a@b.c");
//   host.click(host.get_text("Send sign-in link"));
//   host.settle();

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "reactive/async/virtual_loop.h"
#include "reactive/headless/dom.h"
#include "reactive/host.h"
#include "reactive/runtime.h"

namespace tv::rx::headless {

class HeadlessHost final : public Host {
 public:
  // With `clock`, advancing the loop also advances that fake clock.
  // Signals used off the loop thread abort the test with a message.
  explicit HeadlessHost(base::FakeClock* clock = nullptr);
  ~HeadlessHost() override;

  void apply_patch(std::string batch) override;
  void run_script(std::string js) override;
  void read_clipboard_image(std::function<void(std::optional<std::string>)> done) override {
    done(clipboard_image);
  }
  // The system clipboard's image (PNG bytes) for pastes.
  std::optional<std::string> clipboard_image;

  // Mounts `root` and settles.
  void mount(El root);
  Runtime& runtime() { return *runtime_; }
  VirtualLoop& loop() { return loop_; }
  Dom& dom() { return dom_; }

  // Runs everything that can run without moving the clock.
  void settle() { loop_.settle(); }
  void advance(std::int64_t ms) { loop_.advance(ms); }

  // Queries over the document: the content, then the portal layer.
  DomNode* find(std::string_view selector);
  std::vector<DomNode*> find_all(std::string_view selector);
  // The innermost element whose text content, trimmed, equals `text`.
  DomNode* find_text(std::string_view text);
  // As find / find_text, failing the test (via an exception) when absent.
  DomNode* get(std::string_view selector);
  DomNode* get_text(std::string_view text);
  std::string html();
  // The portal layer as HTML.
  std::string layer_html();

  // Page actions. Each delivers the event as the page runtime would (only
  // when a listener exists on the target or above it) and settles. Returns
  // true when the event reached the program.
  bool dispatch(DomNode* target, std::string_view type, base::json::Json data = {});
  bool click(DomNode* target);
  // Replaces the value (caret at the end) and sends "input".
  bool input(DomNode* target, std::string_view value);
  // Inserts text at the caret, like typing, and sends "input".
  bool type(DomNode* target, std::string_view text);
  bool key(DomNode* target, std::string_view key, bool shift = false, bool ctrl = false);
  void focus(DomNode* target) { dom_.focus(target); }
  // A window or document event ("keydown", "resize", ...), delivered when the
  // program listens to it. Returns true when it did.
  bool document_event(std::string_view type, base::json::Json data = {});
  // A file for a drop or paste: sends an image's bytes in pieces as the page
  // does and returns the entry for the event data's "files".
  base::json::Json send_file(std::string_view name, std::string_view type, std::string_view bytes);

  // The geometry the page would report for an element (there is no layout
  // here); refs measuring it are answered with it.
  void set_rect(DomNode* n, double x, double y, double width, double height);

  // Scripts the program evaluated, in order.
  const std::vector<std::string>& scripts() const { return scripts_; }
  // Channel scripts: their ids in order, what the program sent to one, and the
  // page side's send() and completion.
  std::vector<int> eval_ids() const;
  std::string eval_source(int eval_id) const;
  std::vector<base::json::Json> sent_to_eval(int eval_id) const;
  void eval_send(int eval_id, const base::json::Json& v);
  void eval_finish(int eval_id);
  // A page message, as a page script would post it.
  void post_message(const base::json::Json& msg);

  // The page loaded afresh, as after its web process ended: an empty
  // document running no scripts, which the runtime then mounts again.
  void reload_page();

  // Faults the patch stream had (a real page would have thrown).
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  VirtualLoop loop_;
  Dom dom_;
  std::vector<std::string> scripts_;
  std::vector<std::string> faults_;
  std::map<int, std::array<double, 4>> rects_;
  int next_file_ = 1;
  void answer_measure(std::string_view js);
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace tv::rx::headless
