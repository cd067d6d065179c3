// The root's refreshers on a headless host with the virtual clock: disk
// usage measured once per change and every 5 s, the 500 ms tick, the
// Imports banner, and the live refresh of favourites and collections when
// the sync reports changed files.

#include "ui/shell/root_refreshers.h"

#include <gtest/gtest.h>

#include "app/sync/sync_flags.h"
#include "app/workspaces.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/shell/live_refresh.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

constexpr int kImportsView = 8;

// The root's cells that the refreshers use, and what the test counts.
struct RefresherCells {
  StorageCell storage_used_bytes;
  rx::Signal<int> open_video{0};
  rx::Signal<int> current_view{9};
  rx::Signal<std::optional<fs::path>> import_finished_banner;
  rx::Signal<std::uint64_t> half_second_tick{0};
  rx::Signal<std::optional<Session>> session;
  rx::Signal<ScheduledCounts> scheduled_counts;
  rx::Signal<Favorites> favorites;
  rx::Signal<std::vector<Collection>> video_collections;
  rx::Signal<std::vector<Collection>> image_collections;
  int measurements = 0;  // writes of storage_used_bytes
  int favorites_loads = 0;
};
RefresherCells* g_refresher_cells = nullptr;

// In the root's creation order.
rx::El RootWithRefreshers(rx::Cx& cx) {
  RefresherCells& c = *g_refresher_cells;
  use_storage_refresh(cx, c.storage_used_bytes, [&c] {
    c.open_video.read();
    c.current_view.read();
  });
  use_import_banner_reset(cx, c.import_finished_banner,
                          [&c] { return c.current_view.read() == kImportsView; });
  start_storage_poll(cx, c.storage_used_bytes);
  start_half_second_tick(cx, c.half_second_tick);
  start_scheduled_counts(cx, c.session, c.scheduled_counts);
  cx.once([&] {
    cx.spawn(run_live_refresh(c.favorites, c.video_collections, c.image_collections));
    return true;
  });
  // Probes: each write notifies, equal value or not.
  cx.effect([&c] {
    c.storage_used_bytes.read();
    ++c.measurements;
  });
  cx.effect([&c] {
    c.favorites.read();
    ++c.favorites_loads;
  });
  return rx::el("div");
}

class RootRefreshersTest : public ::testing::Test {
 protected:
  RootRefreshersTest() {
    create_default_workspace();
    g_refresher_cells = &cells_;
  }
  ~RootRefreshersTest() override { g_refresher_cells = nullptr; }

  void add_bytes(const std::string& name, std::size_t n) {
    testsupport::write_text(*workspace_dir() / name, std::string(n, 'x'));
  }
  std::uint64_t usage() { return *workspaces_disk_usage(); }

  testsupport::TempHome home_;
  RefresherCells cells_;
  rx::headless::HeadlessHost host_;
};

TEST_F(RootRefreshersTest, DiskUsageOnEachChangeAndEveryFiveSeconds) {
  host_.mount(rx::component(RootWithRefreshers));
  // The first measurement comes from the effect right after the first render.
  ASSERT_TRUE(cells_.storage_used_bytes.peek());
  EXPECT_EQ(*cells_.storage_used_bytes.peek(), usage());
  const int after_mount = cells_.measurements;

  // Two watched cells changed in one turn: one new measurement.
  add_bytes("a.bin", 1000);
  cells_.open_video.set(1);
  cells_.current_view.set(1);
  host_.settle();
  EXPECT_EQ(cells_.measurements, after_mount + 1);
  EXPECT_EQ(*cells_.storage_used_bytes.peek(), usage());

  // Nothing changes: the poll measures again after 5 s, not before.
  add_bytes("b.bin", 2000);
  host_.advance(kStoragePollMs - 1);
  EXPECT_EQ(cells_.measurements, after_mount + 1);
  host_.advance(1);
  EXPECT_EQ(cells_.measurements, after_mount + 2);
  EXPECT_EQ(*cells_.storage_used_bytes.peek(), usage());
}

TEST_F(RootRefreshersTest, HalfSecondTick) {
  host_.mount(rx::component(RootWithRefreshers));
  EXPECT_EQ(cells_.half_second_tick.peek(), 0u);
  host_.advance(kHalfSecondTickMs - 1);
  EXPECT_EQ(cells_.half_second_tick.peek(), 0u);
  host_.advance(1);
  EXPECT_EQ(cells_.half_second_tick.peek(), 1u);
  host_.advance(4 * kHalfSecondTickMs);
  EXPECT_EQ(cells_.half_second_tick.peek(), 5u);
}

TEST_F(RootRefreshersTest, ImportBannerLivesOnlyOnTheImportsView) {
  host_.mount(rx::component(RootWithRefreshers));
  const fs::path video = "/videos/v.mp4";

  cells_.current_view.set(kImportsView);
  cells_.import_finished_banner.set(video);
  host_.settle();
  EXPECT_EQ(cells_.import_finished_banner.peek(), video);

  cells_.current_view.set(1);  // leaving the view clears it
  host_.settle();
  EXPECT_FALSE(cells_.import_finished_banner.peek().has_value());

  cells_.import_finished_banner.set(video);  // raised elsewhere: cleared at once
  host_.settle();
  EXPECT_FALSE(cells_.import_finished_banner.peek().has_value());
}

TEST_F(RootRefreshersTest, LiveRefreshReloadsOncePerChangeOfTheSyncCounter) {
  host_.mount(rx::component(RootWithRefreshers));
  const int at_mount = cells_.favorites_loads;
  Favorites starred;
  starred.videos = {"v1"};
  ASSERT_TRUE(save_favorites(starred).ok());
  ASSERT_TRUE(save_collections(CollectionKind::Images, {new_collection("Shots")}).ok());

  // The counter has not moved since the root appeared: nothing is read.
  host_.advance(3 * kLiveRefreshMs);
  EXPECT_EQ(cells_.favorites_loads, at_mount);
  EXPECT_EQ(cells_.favorites.peek(), Favorites{});

  // Several sync steps within one pause: one reload of all three.
  SYNC_CHANGE_COUNTER += 3;
  host_.advance(kLiveRefreshMs);
  EXPECT_EQ(cells_.favorites_loads, at_mount + 1);
  EXPECT_EQ(cells_.favorites.peek(), starred);
  ASSERT_EQ(cells_.image_collections.peek().size(), 1u);
  EXPECT_EQ(cells_.image_collections.peek()[0].name, "Shots");
  EXPECT_TRUE(cells_.video_collections.peek().empty());

  host_.advance(2 * kLiveRefreshMs);
  EXPECT_EQ(cells_.favorites_loads, at_mount + 1);
}

}  // namespace
}  // namespace tv
