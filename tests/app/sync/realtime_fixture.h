#pragma once
// A signed-in home whose current workspace is sync_test::kWs, beside a local
// backend with its realtime service, with short read time-outs; and the
// backend's view of the realtime connections.

#include <future>
#include <thread>

#include "app/sync/realtime_apply.h"
#include "app/sync/realtime_session.h"
#include "app/sync/realtime_timing.h"
#include "sync_fixture.h"

namespace sync_test {

inline tv::RealtimeTiming quick_realtime_timing() {
  tv::RealtimeTiming t;
  t.read_timeout = std::chrono::milliseconds(20);
  t.connect_timeout = std::chrono::milliseconds(5000);
  t.retry_pause_ms = 0;
  return t;
}

class RealtimeFixture : public SyncFixture {
 protected:
  RealtimeFixture() {
    tv::set_realtime_timing(quick_realtime_timing());
    EXPECT_TRUE(tv::set_current_workspace(kWs).ok());
  }
  ~RealtimeFixture() override {
    EXPECT_TRUE(tv::wait_realtime_work_idle(60'000));
    tv::set_realtime_timing({});
  }

  // The backend's realtime connections, oldest first.
  Json connections() { return backend_.control("GET", "/_control/realtime"); }
  Json realtime(const Json& action) { return backend_.control("POST", "/_control/realtime", action); }
  // The last connection once it has joined and received `texts` frames.
  Json joined_connection(std::size_t texts = 1) {
    Json last;
    EXPECT_TRUE(wait_until([&] {
      const Json all = connections();
      if (all.empty()) return false;
      last = all.back();
      return last["joined"].get<bool>() && last["received"].size() >= texts;
    }));
    return last;
  }

  // A session on a thread of its own; get() waits for its end (bounded).
  struct RunningSession {
    std::future<base::Status> ended;
    base::Status get() {
      if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return base::Error("session did not end");
      return ended.get();
    }
  };
  RunningSession start_session(std::string workspace = kWs) {
    return {std::async(std::launch::async, [workspace] { return tv::run_realtime_session(workspace); })};
  }
};

}  // namespace sync_test
