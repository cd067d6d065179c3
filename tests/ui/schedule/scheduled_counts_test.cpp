// The app-wide counts on the virtual loop: the poll's pace signed out and
// signed in, a failed fetch keeping the pair, and the immediate recount.

#include <gtest/gtest.h>

#include "fake_queue.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/schedule/scheduled_tasks.h"

namespace tv {
namespace {

using schedule_test::FakeQueue;

// What the test and the mounted component share. The counts start at 7 and 7 so that the first
// write of zeros can be told from no write.
struct Cells {
  rx::Signal<std::optional<Session>> session;
  rx::Signal<ScheduledCounts> counts{ScheduledCounts{7, 7}};
  std::shared_ptr<const ScheduleServices> services;
  rx::Handle handle;
};
// Poller takes no props and reaches the fixture's cells through this pointer, so it must be set
// before the mount.
Cells* g_cells = nullptr;

rx::El Poller(rx::Cx& cx) {
  Cells& c = *g_cells;
  // Kept so that a test can start a recount from outside the component.
  c.handle = cx.handle();
  cx.once([&] {
    cx.spawn(poll_scheduled_counts(c.session, c.counts, c.services));
    return true;
  });
  return rx::el("div");
}

// The id repeats the status, so two failed posts share an id; the counts go by status alone.
ScheduledPost with_status(const std::string& status) {
  ScheduledPost p;
  p.id = status;
  p.status = status;
  return p;
}

class ScheduledCountsTest : public ::testing::Test {
 protected:
  ScheduledCountsTest() {
    // The services point back at queue_, which is declared before cells_ and so is destroyed after
    // them.
    cells_.services = queue_.services();
    g_cells = &cells_;
  }
  ~ScheduledCountsTest() override {
    // Unmounting comes before the pointer is cleared, since a render of Poller dereferences it.
    host_.runtime().unmount_all();
    g_cells = nullptr;
  }
  void sign_in() { cells_.session.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}); }

  FakeQueue queue_;
  Cells cells_;
  rx::headless::HeadlessHost host_;
};

TEST_F(ScheduledCountsTest, SignedOutWritesZeroEveryFifteenSecondsWithoutAsking) {
  host_.mount(rx::component(Poller));
  host_.settle();
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{0, 0}));
  // A pair the poll would not write, so that its next write shows. One millisecond short of the
  // wait it still stands; the last millisecond brings the zeros.
  cells_.counts.set({3, 3});
  host_.advance(kCountsSignedOutMs - 1);
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{3, 3}));
  host_.advance(1);
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{0, 0}));
  EXPECT_TRUE(queue_.calls().empty());

  // Signed in meanwhile: the next pass, at most 15 s on, fetches.
  queue_.posts = {with_status("scheduled"), with_status("publishing"), with_status("failed"),
                  with_status("failed"), with_status("posted"), with_status("Failed")};
  sign_in();
  host_.advance(kCountsSignedOutMs);
  EXPECT_EQ(queue_.count("fetch"), 1u);
  // The first number takes "scheduled" and "publishing", the second the two "failed". "posted" and
  // the capitalised "Failed" count in neither.
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{2, 2}));
}

TEST_F(ScheduledCountsTest, SignedInFetchesSixtySecondsAfterEachFetch) {
  // Signed in before the mount, so the first pass fetches at once.
  sign_in();
  queue_.posts = {with_status("scheduled")};
  host_.mount(rx::component(Poller));
  host_.settle();
  EXPECT_EQ(queue_.count("fetch"), 1u);
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{1, 0}));

  // A failed fetch keeps the pair.
  queue_.failures["fetch"] = "Couldn't load scheduled posts (HTTP 500).";
  host_.advance(kCountsPollMs - 1);
  EXPECT_EQ(queue_.count("fetch"), 1u);
  host_.advance(1);
  EXPECT_EQ(queue_.count("fetch"), 2u);
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{1, 0}));

  // The failure did not end the poll: one interval later a third fetch finds an empty queue and
  // writes zeros.
  queue_.failures.clear();
  queue_.posts.clear();
  host_.advance(kCountsPollMs);
  EXPECT_EQ(queue_.count("fetch"), 3u);
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{0, 0}));
}

TEST_F(ScheduledCountsTest, ImmediateRecount) {
  host_.mount(rx::component(Poller));
  host_.settle();
  cells_.counts.set({4, 4});
  refresh_scheduled_counts(cells_.handle, std::nullopt, cells_.counts, cells_.services);
  // Checked without running the loop: signed out, the zeros are written before the call returns.
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{0, 0}));
  EXPECT_TRUE(queue_.calls().empty());

  queue_.posts = {with_status("failed")};
  // The session passed in decides, for the shared session cell is still empty. This path does
  // fetch, so the loop must settle before the pair is read.
  refresh_scheduled_counts(cells_.handle, Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}, cells_.counts,
                           cells_.services);
  host_.settle();
  EXPECT_EQ(cells_.counts.peek(), (ScheduledCounts{0, 1}));
}

}  // namespace
}  // namespace tv
