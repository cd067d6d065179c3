// The root's work that competes with the first screen for the processor
// waits until that screen is drawn, on the headless host and its virtual
// clock: the launch walk over the library, the disk usage (the sidebar's and
// the closed Preferences modal's) and every backend request; the screen shows
// "Loading…" where a reply goes.

#include <gtest/gtest.h>

#include <string>

#include "app/workspaces.h"
#include "base/first_paint_gate.h"
#include "root_harness.h"
#include "ui/shell/root_refreshers.h"

namespace tv {
namespace {

class FirstScreenTest : public RootHarnessTest {
 protected:
  void SetUp() override {
    RootHarnessTest::SetUp();
    create_default_workspace();
    tools_.add("curl", {{"{}\n500", "", 0}});
  }
  void TearDown() override {
    base::first_paint_gate().open();
    RootHarnessTest::TearDown();
  }
  // Requests made so far whose address holds `path`.
  int requests_to(std::string_view path) {
    int n = 0;
    for (const auto& call : tools_.calls("curl"))
      n += call.stdin_data.find(path) != std::string::npos;
    return n;
  }

  testsupport::FakeTools tools_;
};

TEST_F(FirstScreenTest, BackgroundWorkStartsOnlyOnceTheFirstScreenIsDrawn) {
  base::first_paint_gate().hold();
  mount();
  // Even the disk-usage poll's own turn passes without a measurement.
  host_.advance(kStoragePollMs);
  ASSERT_NE(host_.find(".today-pane"), nullptr);
  EXPECT_EQ(tools_.calls("curl").size(), 0u) << "no backend request before the first screen";
  EXPECT_EQ(cells().storage_used_bytes.peek(), std::nullopt);
  EXPECT_FALSE(diag_.contains("[resume] library walk complete"));

  base::first_paint_gate().open();
  host_.settle();
  EXPECT_EQ(requests_to("/api/workspaces/sync/list"), 1);
  EXPECT_EQ(requests_to("/api/x/scheduled"), 2) << "the Today cards' posts and the scheduled counts";
  EXPECT_EQ(requests_to("/api/x/accounts"), 1);
  EXPECT_EQ(requests_to("/api/x/drafts"), 1);
  EXPECT_TRUE(cells().storage_used_bytes.peek());
  EXPECT_TRUE(diag_.contains("[resume] library walk complete"));
}

}  // namespace
}  // namespace tv
