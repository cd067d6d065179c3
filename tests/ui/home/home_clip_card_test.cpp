/*
 * Checks the card that shows a clip on the home page and the shared chrome widgets, all on a
 * headless page. A click on the card speaks to the player through a global pointer and to its
 * owner through a callback; the fixture sends both into one list, so a test can compare the whole
 * sequence. The chrome test needs neither player nor fixture and looks only at markup and button
 * callbacks.
 */
#include "ui/home/home_clip_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/workspaces.h"
#include "media/library/folders.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/widgets/chrome.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;

// Writes down what the card asks of the player, in order, with the open
// callback's call in the same list.
class RecordingPlayer final : public PlayerRequests {
 public:
  std::vector<std::string> calls;
  void mark_open_click() override { calls.push_back("click"); }
  void set_desired_range(std::int64_t a, std::int64_t b) override {
    calls.push_back("range " + std::to_string(a) + "-" + std::to_string(b));
  }
  // Only the file name is kept, because the folder before it lies in a temporary home that differs
  // between runs.
  void set_desired_video(const std::optional<std::filesystem::path>& p) override {
    calls.push_back("video " + (p ? p->filename().string() : std::string("none")));
  }
};

constexpr const char* kCardVideo = "0b7d8a52-6f0e-4c1e-9a7b-5d2f3e4a1b2c";

// The uuid holds a space and a slash on purpose, so that an address built from it is right only
// when both are escaped. Title and text are passed on untrimmed, leaving the trimming to the card.
Clip clip_with(std::optional<std::string> title, std::string text) {
  Clip c;
  c.uuid = "c1 /x";
  c.video_uuid = kCardVideo;
  c.start_ms = 1500;
  c.end_ms = 9000;
  c.text = std::move(text);
  c.title = std::move(title);
  return c;
}

class HomeClipCardTest : public ::testing::Test {
 protected:
  void SetUp() override { set_player_requests(&player_); }
  // Runs before the fixture's members are destroyed, so the global pointer does not outlive the
  // recorder it points to.
  void TearDown() override { set_player_requests(nullptr); }
  void mount(const Clip& c) {
    host_.mount(rx::component(
        HomeClipCard,
        HomeClipCardProps{c, rx::Callback<void(Clip)>::of([this](Clip c) {
                            player_.calls.push_back("open " + c.uuid);
                          })},
        "HomeClipCard"));
  }
  testsupport::TempHome home_;
  RecordingPlayer player_;
  HeadlessHost host_;
};

TEST_F(HomeClipCardTest, OpeningSetsTheRangeBeforeTheVideoThenOpensOnce) {
  create_default_workspace();
  // The card finds the video by looking in the folder named after its uuid, so a file has to exist
  // there. Its content does not matter here, as the player is only a recorder.
  testsupport::write_text(*original_videos_dir() / kCardVideo / (std::string(kCardVideo) + ".mp4"),
                          "x");
  mount(clip_with("Best bit", "text"));
  host_.click(host_.get(".home-clip-card"));
  // Comparing the full list checks the order and also that each call came just once.
  EXPECT_EQ(player_.calls,
            (std::vector<std::string>{"click", "range 1500-9000",
                                      std::string("video ") + kCardVideo + ".mp4", "open c1 /x"}));
}

TEST_F(HomeClipCardTest, WithoutAWorkspaceAClickDoesNothing) {
  mount(clip_with("Best bit", "text"));
  host_.click(host_.get(".home-clip-card"));
  // Even the click mark is missing, so the card gives up before its first call to the player, and
  // the open callback does not run either.
  EXPECT_TRUE(player_.calls.empty());
}

TEST_F(HomeClipCardTest, CoverAddressAndLabel) {
  // A title that is missing or only white space gives way to the spoken text, and whichever is
  // used is trimmed. The last case has an empty text, so its label can come only from the title.
  struct Case {
    std::optional<std::string> title;
    const char* text;
    const char* label;
  } cases[] = {
      {"  Best bit ", "spoken", "Best bit"},
      {std::nullopt, "  spoken words\n", "spoken words"},
      {" \t ", " spoken ", "spoken"},
      {"<b>*bold*</b>", "", "<b>*bold*</b>"},  // shown as text
  };
  for (const Case& c : cases) {
    HeadlessHost host;
    host.mount(rx::component(HomeClipCard, HomeClipCardProps{clip_with(c.title, c.text), {}}, "HomeClipCard"));
    EXPECT_EQ(text_content(host.get(".scene-title")), c.label);
    EXPECT_EQ(host.find(".scene-title b"), nullptr);
    auto* img = host.get(".thumb-wrap img");
    // The space becomes %20 and the slash %2F; left as it is, the slash would split the uuid into
    // two path segments.
    EXPECT_EQ(*img->attr("src"), std::string("/clip-covers/") + kCardVideo + "/c1%20%2Fx");
    EXPECT_EQ(*img->attr("alt"), "Clip cover");
  }
}

TEST(Chrome, BulkBarFooterAndPlaceholder) {
  struct Case {
    std::uint64_t count;
    const char* count_text;  // nullptr: nothing rendered
    const char* delete_text;
  } cases[] = {{0, nullptr, nullptr}, {1, "1 clip selected", "Delete 1"}, {12, "12 clips selected", "Delete 12"}};
  for (const Case& c : cases) {
    // Declared inside the loop and ahead of the host, so the counts start at zero for each case
    // and outlive the callbacks that refer to them.
    int cleared = 0, deleted = 0;
    HeadlessHost host;
    host.mount(rx::el("div").child(rx::component(
        BulkActionBar,
        BulkActionBarProps{c.count, "clip", "clips", rx::el("button").cls("extra").text("Add"),
                           rx::Callback<void()>::of([&] { ++cleared; }),
                           rx::Callback<void()>::of([&] { ++deleted; })},
        "BulkActionBar")));
    if (!c.count_text) {
      EXPECT_EQ(host.find(".bulk-bar"), nullptr);
      // With nothing selected the caller's own extra button must be gone too, not just the bar
      // around it.
      EXPECT_EQ(host.find("button"), nullptr);
      continue;
    }
    EXPECT_EQ(*host.get(".bulk-bar")->attr("class"), "scenes-toolbar bulk-bar");
    EXPECT_EQ(text_content(host.get(".scenes-count")), c.count_text);
    EXPECT_NE(host.find(".bulk-bar-slot .extra"), nullptr);
    host.click(host.get_text("Cancel"));
    host.click(host.get_text(c.delete_text));
    EXPECT_EQ(*host.get_text(c.delete_text)->attr("class"), "danger");
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(deleted, 1);
  }
  HeadlessHost host;
  host.mount(rx::el("div").children(
      rx::component(ChromeFooter, ChromeFooterProps{"3 videos", true}, "ChromeFooter"),
      coming_soon_pane("Music clips")));
  EXPECT_EQ(*host.get_text("3 videos")->attr("class"), "chrome-footer is-pinned");
  EXPECT_EQ(text_content(host.get(".home-pane h2")), "Music clips");
  EXPECT_EQ(text_content(host.get(".home-pane p.muted")), "Coming soon.");
}

}  // namespace
}  // namespace tv
