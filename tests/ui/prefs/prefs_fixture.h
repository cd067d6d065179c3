/*
 * Builds a PrefsServices whose callbacks answer from the fixture's members or add a line to
 * events_, then mounts PreferencesModal on it. A test sets the replies, calls mount() and open(),
 * acts through choose(), button() or tick(), and reads the result with texts() and events(). Some
 * callbacks run away from the test's thread, so mu_ guards the data they share and a Gate can hold
 * one halfway. The clock and the platform are installed process-wide for the fixture's lifetime.
 * SetUp() has to run before mount(), which hands services_ to the modal.
 */
#pragma once
// The Preferences modal mounted on the headless host over its own signals,
// with fakes for what reaches past the window: sizes, disk usage, the sync
// and social modules, the update check and the sign-out's steps. A real
// local backend answers the calls the tabs make themselves.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/device_identity.h"
#include "app/session.h"
#include "app/update/available_update.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "desktop/platform.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/prefs/preferences_modal.h"

namespace tv::prefs_test {

using rx::headless::DomNode;
using rx::headless::text_content;

// Holds a blocking fake until the test lets it go.
class Gate {
 public:
  // Returns at once while the gate is open. The condition is tested under the lock, so an open()
  // that came before the wait is not missed, and a spurious wake-up goes back to waiting.
  void wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return open_; });
  }
  // Lets every waiter through and stays open for later ones until close().
  void open() {
    std::lock_guard lk(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // Affects calls that test the gate from now on; one that already got past it carries on. A
  // waiter woken by open() tests the flag again, so closing right after opening can keep it
  // waiting.
  void close() {
    std::lock_guard lk(mu_);
    open_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Open from the start, so a gated fake blocks only in tests that close its gate first.
  bool open_ = true;
};

// A component that only hands out its handle: a scope for tasks a test
// starts the way another screen would.
inline rx::Handle& probe_handle() {
  // An inline function's static is one object for the whole program, so each test file sees the
  // same handle. It belongs to the Probe rendered last, so it is of use only after mount().
  static rx::Handle h;
  return h;
}
inline rx::El Probe(rx::Cx& cx) {
  probe_handle() = cx.handle();
  return rx::El();
}

class PrefsFixture : public ::testing::Test {
 protected:
  PrefsFixture() {
    base::set_clock(&clock_);
    desktop::set_platform(&platform_);
  }
  // This body runs before the members are destroyed, so the process-wide pointers are cleared
  // while the clock and the platform still exist.
  ~PrefsFixture() override {
    desktop::set_platform(nullptr);
    base::set_clock(nullptr);
    // The Update tab's finds go to the process-wide store.
    forget_available_update();
  }

  void SetUp() override {
    auto s = std::make_shared<PrefsServices>();
    s->measure_workspace_sizes = [this] {
      // The gate comes before the lock. Waiting with mu_ held would block record(), events() and a
      // test that wants to change sizes_.
      sizes_gate_.wait();
      std::lock_guard lk(mu_);
      return sizes_;
    };
    s->measure_disk_usage = [this] {
      const int now = ++disk_in_flight_;
      int seen = disk_max_in_flight_.load();
      // Raises the recorded maximum without a lock. A failed exchange reloads `seen`, so with now
      // = 2 the loop stores 2 over 1, but stops if another thread has already stored 3.
      while (now > seen && !disk_max_in_flight_.compare_exchange_weak(seen, now)) {
      }
      ++disk_measures_;
      DiskUsage u;
      {
        std::lock_guard lk(mu_);
        u = usage_;
      }
      // Lowered only after the figures are copied, so calls that overlap count as in flight
      // together.
      --disk_in_flight_;
      return u;
    };
    s->spawn_register_workspace = [this](std::string id) { record("register " + id); };
    s->queue_cloud_workspace_delete = [this](std::string id) { record("cloud-delete " + id); };
    s->fetch_x_accounts = [this](const Session&) -> base::Result<std::vector<XAccount>> {
      x_gate_.wait();
      std::lock_guard lk(mu_);
      return x_reply_;
    };
    s->fetch_zernio_accounts = [this](const Session&) -> base::Result<std::vector<ZernioAccount>> {
      std::lock_guard lk(mu_);
      return zernio_reply_;
    };
    s->check_for_update = [this] {
      std::lock_guard lk(mu_);
      return check_reply_;
    };
    s->update.can_self_update = [this] { return installable_; };
    s->update.self_update = [this](const std::string& url) {
      // Recorded before the gate, so a test can see that the install has begun while it is still
      // held. Once let go, it ends in the error below.
      record("self-update " + url);
      install_gate_.wait();
      return base::Error("download failed: no route");
    };
    s->update.open_url = [this](const std::string& url) { record("open " + url); };
    s->sign_out.stop_sync = [this](std::chrono::milliseconds) {
      record("stop-sync");
      return true;
    };
    s->sign_out.cancel_renders = [this](std::chrono::milliseconds) {
      record("cancel-renders");
      return true;
    };
    s->sign_out.stop_imports = [this](const std::filesystem::path&, std::chrono::milliseconds) {
      record("stop-imports");
      return true;
    };
    s->sign_out.remove_entry = [this](const std::filesystem::path& p, bool folder) {
      // Recorded before the refusal, so each new try at a refused entry shows up in events().
      record("remove " + p.filename().string());
      if (p.filename() == refused_entry_) return std::make_error_code(std::errc::permission_denied);
      std::error_code ec;
      // Really deletes inside the temporary home. The overloads with an error_code report a
      // failure through ec instead of throwing, and the caller gets that code back.
      folder ? std::filesystem::remove_all(p, ec) : std::filesystem::remove(p, ec);
      return ec;
    };
    // Notes the length and returns at once, so waits between tries cost no real time and can be
    // checked as text.
    s->sign_out.pause = [this](std::chrono::milliseconds ms) { record(fmt::format("pause {}", ms.count())); };
    services_ = s;
  }

  void mount() {
    props_.services = services_;
    props_.on_workspace_reset = rx::Callback<void()>::of([this] { ++resets_; });
    host_.mount(rx::frag(rx::component(PreferencesModal, props_, "PreferencesModal"), rx::component(Probe, "Probe")));
  }
  void open() {
    props_.is_open.set(true);
    host_.settle();
  }
  void tick() {
    // Adds one to the last value, so each call is a real change that subscribers notice. peek()
    // reads it without subscribing.
    props_.refresh_tick.set(props_.refresh_tick.peek() + 1);
    host_.settle();
  }
  DomNode* tab_button(std::string_view label) {
    for (DomNode* b : host_.find_all(".prefs-tab"))
      if (text_content(b) == label) return b;
    ADD_FAILURE() << "no tab " << label;
    return nullptr;
  }
  void choose(std::string_view label) { host_.click(tab_button(label)); }
  // A click delivered without settling, to see the state while a job runs.
  void click_without_settling(DomNode* n) {
    // Hands the runtime the same kind of JSON event that a real click would send, addressed by the
    // node's id.
    host_.runtime().deliver(
        base::json::Json{{"kind", "__ev"}, {"id", n->id}, {"type", "click"}, {"data", base::json::Json::object()}}
            .dump());
    host_.loop().run_ready();
  }
  DomNode* button(std::string_view text, std::string_view within = "") {
    // With no `within` the selector is just " button", which covers the whole tree. The text has
    // to match in full, and null means no such button.
    for (DomNode* b : host_.find_all(std::string(within) + " button"))
      if (text_content(b) == text) return b;
    return nullptr;
  }
  std::vector<std::string> texts(std::string_view selector) {
    std::vector<std::string> out;
    for (DomNode* n : host_.find_all(selector)) out.push_back(text_content(n));
    return out;
  }
  // Runs what is ready, without waiting for jobs in flight, until `done`
  // holds; false when it never did within the bound.
  template <class F>
  bool run_until(F done) {
    // With a sleep of at least 1 ms a round, the bound is about four seconds or more of real time,
    // whatever the fake clock says.
    for (int i = 0; i < 4000; ++i) {
      host_.loop().run_ready();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The texts of the first match's children.
  std::vector<std::string> child_texts(std::string_view selector) {
    std::vector<std::string> out;
    for (DomNode* c : host_.get(selector)->children) out.push_back(text_content(c));
    return out;
  }
  void record(std::string what) {
    std::lock_guard lk(mu_);
    events_.push_back(std::move(what));
  }
  std::vector<std::string> events() {
    // Returns a copy made under the lock, so the caller can compare it while callbacks go on
    // recording.
    std::lock_guard lk(mu_);
    return events_;
  }
  Session sign_in() {
    auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
    Session s{reply["device_token"], reply["refresh_token"], "ana@example.com", reply["device_token_expires_at"],
              reply["refresh_token_expires_at"]};
    // The session goes to two places: the stored one for code that loads it itself, and the signal
    // that the modal reads.
    EXPECT_TRUE(save_session(s));
    props_.session.set(s);
    return s;
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  base::FakeClock clock_{1'765'584'000'000};
  desktop::RecordingPlatform platform_;
  testsupport::DiagCapture diag_;
  // Takes the address of clock_, so clock_ has to be declared before it.
  rx::headless::HeadlessHost host_{&clock_};
  PreferencesModalProps props_;
  std::shared_ptr<PrefsServices> services_;
  int resets_ = 0;

  // Guards events_, sizes_, usage_ and the three replies. The fakes read installable_ and
  // refused_entry_ without it, so those are set before the action that uses them.
  std::mutex mu_;
  std::vector<std::string> events_;
  std::map<std::string, std::uint64_t> sizes_;
  DiskUsage usage_;
  base::Result<std::vector<XAccount>> x_reply_ = std::vector<XAccount>{};
  base::Result<std::vector<ZernioAccount>> zernio_reply_ = std::vector<ZernioAccount>{};
  std::optional<Manifest> check_reply_;
  bool installable_ = false;
  std::string refused_entry_;
  Gate sizes_gate_, x_gate_, install_gate_;
  // Atomic because the disk fake changes them without mu_, possibly from several calls at once.
  std::atomic<int> disk_in_flight_{0}, disk_max_in_flight_{0}, disk_measures_{0};
};

}  // namespace tv::prefs_test
