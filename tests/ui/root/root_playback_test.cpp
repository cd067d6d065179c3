// The root's playback parts mounted in the root itself, headless on a virtual
// clock: the workspace revision poll, the playback effects with the scene
// data for the transcript controller, and the video screen frame.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/collections.h"
#include "app/workspaces.h"
#include "root_harness.h"
#include "ui/root/playback.h"
#include "ui/root/playback_hooks.h"
#include "ui/root/video_frame.h"
#include "ui/workspace_epoch.h"

namespace tv {
namespace {

using base::json::Json;

OpenVideo a_video() { return OpenVideo{"/w/v.mp4", video_page_url("/w/v.mp4")}; }

class RootPlaybackTest : public RootHarnessTest {
 protected:
  // Two workspaces on disk, the first current, each with its own starred clip.
  void two_workspaces() {
    first_ = create_workspace("First").value();
    second_ = create_workspace("Second").value();
    ASSERT_TRUE(set_current_workspace(second_));
    ASSERT_TRUE(save_favorites(Favorites{{}, {"clip-of-second"}, {}}));
    ASSERT_TRUE(set_current_workspace(first_));
    ASSERT_TRUE(save_favorites(Favorites{{}, {"clip-of-first"}, {}}));
    state_.sources.favorites = [] { return load_favorites(); };
  }
  // A video and a clip open on the transcript, the library player playing.
  void watching() {
    cells().current_view.set(view::kTranscript);
    cells().open_video.set(a_video());
    cells().open_clip.set(OpenClip{"/w/v.mp4", Clip{}});
    claim_playback(cells(), kOwnerLibrary);
    cells().player_paused.set(false);
    host_.settle();
  }
  std::string first_, second_;
};

TEST_F(RootPlaybackTest, AWorkspaceSwitchReturnsToTodayWithin400msAndReloadsItsLists) {
  two_workspaces();
  mount();
  EXPECT_EQ(WORKSPACE_REVISION_SIGNAL.peek(), WORKSPACE_REVISION.load());  // the first run mirrors it
  EXPECT_EQ(cells().favorites.peek().clips, std::set<std::string>{"clip-of-first"});
  watching();
  const auto epoch = cells().PLAYBACK_EPOCH.peek();

  // A revision change that keeps the workspace (a new name): only the signal.
  bump_workspace_revision();
  host_.advance(400);
  EXPECT_EQ(WORKSPACE_REVISION_SIGNAL.peek(), WORKSPACE_REVISION.load());
  EXPECT_EQ(cells().current_view.peek(), view::kTranscript);
  EXPECT_TRUE(cells().open_video.peek());
  EXPECT_EQ(cells().PLAYBACK_EPOCH.peek(), epoch);

  // A switch: within one pause the window lets go of everything it showed.
  cells().x_drafts.set({Draft{"draft-of-first", "acct", "text", {}, std::nullopt, "", ""}});
  ASSERT_TRUE(set_current_workspace(second_));
  bump_workspace_revision();
  host_.advance(400);
  EXPECT_EQ(cells().playback_owner.peek(), kOwnerNone);
  EXPECT_EQ(cells().PLAYBACK_EPOCH.peek(), epoch + 1);
  EXPECT_TRUE(cells().player_paused.peek());
  EXPECT_FALSE(cells().open_clip.peek());
  EXPECT_FALSE(cells().open_video.peek());
  EXPECT_EQ(cells().current_view.peek(), view::kToday);
  EXPECT_NE(host_.find(".content.pane-today"), nullptr);
  EXPECT_EQ(cells().favorites.peek().clips, std::set<std::string>{"clip-of-second"});
  EXPECT_TRUE(cells().x_drafts.peek().empty());  // the second workspace's (empty) cache
  EXPECT_EQ(WORKSPACE_REVISION_SIGNAL.peek(), WORKSPACE_REVISION.load());
}

TEST_F(RootPlaybackTest, ThePollEndsWithTheRoot) {
  two_workspaces();
  mount();
  watching();
  const RootCells dropped = cells();  // handles to the going root's cells
  host_.runtime().unmount_all();
  ASSERT_TRUE(set_current_workspace(second_));
  bump_workspace_revision();
  host_.advance(1200);
  // No check ran for the dropped root: its cells are as it left them.
  EXPECT_EQ(dropped.current_view.peek(), view::kTranscript);
  EXPECT_TRUE(dropped.open_video.peek());
  EXPECT_EQ(dropped.favorites.peek().clips, std::set<std::string>{"clip-of-first"});
  mount();  // a new root starts from the workspace as it is
  EXPECT_EQ(cells().favorites.peek().clips, std::set<std::string>{"clip-of-second"});
}

TEST_F(RootPlaybackTest, TheLibraryPlayerPausesWhenAnotherPartTakesOver) {
  mount();
  cells().open_video.set(a_video());
  const struct {
    PlaybackOwner owner;
    bool paused;
  } cases[] = {{kOwnerPreview, true}, {kOwnerLibrary, false}, {kOwnerNone, true}};
  for (const auto& k : cases) {
    claim_playback(cells(), kOwnerLibrary);
    cells().player_paused.set(false);
    host_.settle();
    cells().playback_owner.set(k.owner);
    bump_playback_epoch(cells());
    host_.settle();
    EXPECT_EQ(cells().player_paused.peek(), k.paused) << int(k.owner);
  }

  // Leaving the transcript pauses once; moving between other views no more.
  cells().current_view.set(view::kTranscript);
  host_.settle();
  cells().player_paused.set(false);
  cells().current_view.set(view::kVideoClips);
  host_.settle();
  EXPECT_TRUE(cells().player_paused.peek());
  cells().player_paused.set(false);
  cells().current_view.set(view::kMetadata);
  host_.settle();
  EXPECT_FALSE(cells().player_paused.peek());
}

scene_view::Ready analysis(std::optional<std::pair<std::uint32_t, std::uint32_t>> size) {
  scene_view::Ready r;
  r.duration = 42.5;
  r.scenes = {Scene{0.0, std::nullopt}, Scene{12.25, Face{0.25f, 0.5f, 0.125f, 0.25f, 0.75f}}};
  r.source_size = size;
  return r;
}

TEST_F(RootPlaybackTest, SceneDataReachesTheControllerOnceReadyWithDimensionsAndAController) {
  mount();
  const rx::EvalHandle controller = host_.runtime().eval("await recv();", nullptr);
  // The controller also gets the feed's own commands (mode, subtitles).
  auto sent = [&] {
    std::vector<Json> imports;
    for (const Json& m : host_.sent_to_eval(controller.id()))
      if (m.value("cmd", "") == "import") imports.push_back(m);
    return imports;
  };

  // Ready before the controller is up: nothing until it is set.
  cells().scene_view_state.set(analysis(std::pair{1920u, 1080u}));
  host_.settle();
  cells().transcript_controller.set(controller);
  host_.settle();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0], Json::parse(R"({"cmd":"import","data":{"duration":42.5,
      "scenes":[{"start":0.0},{"start":12.25,"face":{"x":0.25,"y":0.5,"w":0.125,"h":0.25,"score":0.75}}],
      "sourceDims":[1920,1080]}})"));

  // Without dimensions nothing goes; the state with them sends the whole list.
  cells().scene_view_state.set(analysis(std::nullopt));
  host_.settle();
  EXPECT_EQ(sent().size(), 1u);
  cells().scene_view_state.set(scene_view::Analysing{0.5, false});
  host_.settle();
  EXPECT_EQ(sent().size(), 1u);
  cells().scene_view_state.set(analysis(std::pair{640u, 360u}));
  host_.settle();
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[1]["data"]["sourceDims"], Json::parse("[640,360]"));
}

TEST(SceneDataCommand, NumbersThatAreNotFiniteAreSentAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  scene_view::Ready r;
  r.duration = nan;
  r.scenes = {Scene{-inf, Face{inf, 0.5f, 0.1f, 0.1f, std::nanf("")}}};
  const Json cmd = scene_data_command(r, {2, 3});
  EXPECT_EQ(cmd["data"], Json::parse(R"({"duration":null,
      "scenes":[{"start":null,"face":{"x":null,"y":0.5,"w":0.10000000149011612,"h":0.10000000149011612,"score":null}}],
      "sourceDims":[2,3]})"));
}

TEST_F(RootPlaybackTest, TheVideoFrameByView) {
  mount();
  const struct {
    AppView view;
    bool nav, player;
  } cases[] = {{view::kTranscript, true, true}, {view::kVideoClips, true, false}, {view::kMetadata, true, true},
               {view::kTranslation, true, false}, {view::kScenes, false, false}, {view::kToday, false, false},
               {view::kVideos, false, false}};
  for (bool video : {false, true}) {
    cells().open_video.set(video ? std::optional(a_video()) : std::nullopt);
    for (const auto& k : cases) {
      cells().current_view.set(k.view);
      host_.settle();
      const std::string at = std::to_string(k.view) + (video ? " with a video" : " without");
      // The player is the content's first child, the navigation its last.
      const auto& parts = host_.get(".content")->children;
      ASSERT_FALSE(parts.empty()) << at;
      auto cls = [](const rx::headless::DomNode* n) { return n->attr("class") ? *n->attr("class") : ""; };
      EXPECT_EQ(cls(parts.front()) == "player-area", k.player) << at;
      EXPECT_EQ(parts.back()->tag == "nav" && cls(parts.back()) == "three-col-nav", k.nav) << at;
      if (!k.nav) continue;
      EXPECT_EQ(text(".three-col-nav"), "TranscriptClipsMetadataTranslation") << at;
      EXPECT_EQ(text(".three-col-nav-item.active .three-col-nav-label"),
                std::string(THREE_COL_NAV_ITEMS[k.view == 2 ? 0 : k.view == 4 ? 1 : k.view == 5 ? 2 : 3].label))
          << at;
    }
  }
  // Metadata with nothing open: navigation and player, an empty side area.
  cells().open_video.set(std::nullopt);
  cells().current_view.set(view::kMetadata);
  host_.settle();
  EXPECT_EQ(text(".content .side-area"), "");
}

TEST_F(RootPlaybackTest, TheNavigationSwitchesOnlyThePane) {
  mount();
  cells().open_video.set(a_video());
  cells().current_view.set(view::kTranscript);
  cells().player_paused.set(false);
  host_.settle();
  const auto epoch = cells().PLAYBACK_EPOCH.peek();
  const std::pair<const char*, AppView> clicks[] = {
      {"Clips", view::kVideoClips}, {"Clips", view::kVideoClips}, {"Translation", view::kTranslation},
      {"Metadata", view::kMetadata}, {"Transcript", view::kTranscript}};
  for (const auto& [label, want] : clicks) {
    rx::headless::DomNode* button = nullptr;
    for (auto* b : host_.find_all(".three-col-nav-item"))
      if (rx::headless::text_content(b) == label) button = b;
    ASSERT_NE(button, nullptr) << label;
    host_.click(button);
    host_.settle();
    EXPECT_EQ(cells().current_view.peek(), want) << label;
  }
  EXPECT_EQ(cells().PLAYBACK_EPOCH.peek(), epoch);
  EXPECT_TRUE(cells().open_video.peek());
}

TEST_F(RootPlaybackTest, AnOpenClipTakesTheMainAreaAndKeepsTheSidebar) {
  mount();
  cells().open_video.set(a_video());
  for (AppView v : {view::kTranscript, view::kMetadata, view::kToday}) {
    cells().current_view.set(v);
    cells().open_clip.set(OpenClip{"/w/v.mp4", Clip{}});
    host_.settle();
    EXPECT_NE(host_.find(".app .sidebar"), nullptr) << int(v);
    EXPECT_NE(host_.find(".main-area .editor-root"), nullptr) << int(v);
    EXPECT_EQ(host_.find(".three-col-nav"), nullptr) << int(v);
    EXPECT_EQ(host_.find(".player-area"), nullptr) << int(v);
    cells().open_clip.set(std::nullopt);
  }
}

TEST_F(RootPlaybackTest, PlayPausePlayClaimsPlaybackTwice) {
  mount();
  claim_playback(cells(), kOwnerPreview);
  host_.settle();
  const auto epoch = cells().PLAYBACK_EPOCH.peek();
  const struct {
    bool paused;
    std::uint64_t epoch;
  } after[] = {{false, epoch + 1}, {true, epoch + 1}, {false, epoch + 2}};
  for (const auto& a : after) {
    toggle_library_playback(cells());
    host_.settle();
    EXPECT_EQ(cells().player_paused.peek(), a.paused);
    EXPECT_EQ(cells().PLAYBACK_EPOCH.peek(), a.epoch);
    EXPECT_EQ(cells().playback_owner.peek(), kOwnerLibrary);
  }
}

}  // namespace
}  // namespace tv
