/*
 * Checks the arithmetic that places a crop over a scene, then the dialog that lets the user move
 * it. The plain tests feed sizes, scene data and page messages straight to the functions. The
 * dialog test writes a scene report and clip parameters to disk, opens the editor, sends a drag
 * through the page script's channel and follows it into the stored parameters, the card's style
 * and the player's recorded wishes.
 */
#include <gtest/gtest.h>

#include "media/scene_report.h"
#include "ui/editor/centering/centering_maths.h"
#include "ui/editor/editor_fixture.h"

namespace tv::testing {
namespace {

using base::json::Json;

TEST(CenteringMaths, CropAndFrameFollowTheSourceShape) {
  struct Case {
    ExportFormat f;
    std::uint32_t w, h;
    float crop_w, crop_h;
  };
  // The crop fills one side and is cut on the other: 9:16 out of 1920x1080 is 1080 * 9 / 16 =
  // 607.5 px wide, and 607.5 / 1920 gives 31.640625 %.
  const Case cases[] = {
      {ExportFormat::Vertical, 1920, 1080, 31.640625f, 100.0f},
      {ExportFormat::Square, 1920, 1080, 56.25f, 100.0f},
      {ExportFormat::Horizontal, 1080, 1920, 100.0f, 31.640625f},
      {ExportFormat::Vertical, 1920, 0, 100.0f * 9 / 16 / 1920, 100.0f},  // a height of 0 counts as 1
  };
  for (const auto& c : cases) {
    const CropBox b = crop_box(c.f, c.w, c.h);
    EXPECT_FLOAT_EQ(b.w_pct, c.crop_w) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(b.h_pct, c.crop_h) << c.w << "x" << c.h;
  }
  EXPECT_EQ(fmt::format("{}", crop_box(ExportFormat::Vertical, 1920, 1080).w_pct), "31.640625");
  // The thumbnail is fitted whole into the 16:9 stage.
  EXPECT_FLOAT_EQ(frame_in_stage(1920, 1080).w_pct, 100.0f);
  // 4:3 is three quarters as wide as 16:9, hence 75 %; 3840x1080 below is twice as wide, so its
  // height halves instead.
  EXPECT_FLOAT_EQ(frame_in_stage(1440, 1080).w_pct, 75.0f);
  EXPECT_FLOAT_EQ(frame_in_stage(1080, 1920).w_pct, 31.640625f);
  EXPECT_FLOAT_EQ(frame_in_stage(1080, 1920).h_pct, 100.0f);
  EXPECT_FLOAT_EQ(frame_in_stage(3840, 1080).h_pct, 50.0f);
}

TEST(CenteringMaths, CentresLabelsAndMessages) {
  render::SceneSegment scene;
  scene.scene_idx = 2;
  ClipParameters p;
  EXPECT_EQ(card_centre_pct(scene, p), (std::pair<int, int>{50, 50}));
  scene.has_face = true;
  scene.face_cx = 0.125f;
  scene.face_cy = 0.3f;
  EXPECT_EQ(card_centre_pct(scene, p), (std::pair<int, int>{13, 30}));
  // A stored centre, keyed by scene index, wins over the face. Values are limited to the frame, so
  // 1.7 becomes 100, while 12.5 above rounded up to 13.
  p.scene_centers[2] = {0.7321f, 1.7f};
  EXPECT_EQ(card_centre_pct(scene, p), (std::pair<int, int>{73, 100}));

  EXPECT_EQ(scene_length_label(0, 2500), "3s");
  EXPECT_EQ(scene_length_label(0, 2400), "2s");
  EXPECT_EQ(scene_length_label(500, 0), "0s");
  EXPECT_EQ(format_ratio_text(ExportFormat::Vertical), "9:16");

  // Bad fields are repaired one by one: a negative or fractional index becomes 0, a missing or
  // non-numeric coordinate 0.5, and numbers out of range go to the nearer of 0 and 1. A wrong kind
  // or a non-object rejects the message.
  const std::pair<const char*, std::optional<SetCenter>> cases[] = {
      {R"({"kind":"set_center","scene_idx":3,"cx":0.25,"cy":1})", SetCenter{3, 0.25f, 1.0f}},
      {R"({"kind":"set_center","scene_idx":-1,"cx":"x"})", SetCenter{0, 0.5f, 0.5f}},
      {R"({"kind":"set_center","scene_idx":1.5,"cx":1e300,"cy":-4})", SetCenter{0, 1.0f, 0.0f}},
      {R"({"kind":"center","scene_idx":1})", std::nullopt},
      {R"([1,2])", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_set_center(Json::parse(text)), want) << text;
}

class CenteringModalTest : public EditorFixture {
 protected:
  // Scenes every 2 s from 0 s; the third has a face.
  void write_scenes() {
    SceneReport r;
    r.schema_version = kSceneSchemaVersion;
    r.duration = 60.0;
    r.source_width = 1920;
    r.source_height = 1080;
    for (int i = 0; i < 5; ++i) {
      Scene e;
      // Starts fall at 0, 2, 4, 6 and 8 s, so scene 1 begins at 2000 ms, the position the drag
      // test expects in its seek.
      e.start = i * 2.0;
      if (i == 2) e.face = Face{0.5f, 0.3f, 0.2f, 0.2f, 0.9f};
      r.scenes.push_back(e);
    }
    testsupport::write_text(scene_report_path(video_), serialize_scene_report(r));
  }
};

TEST_F(CenteringModalTest, CardsShowCentresAndADragIsStoredAndSeeks) {
  write_scenes();
  ClipParameters p = default_clip_params();
  p.format = ExportFormat::Vertical;
  // The clip's latest format has first say when the editor opens, so it is set along with the
  // format to get the 9:16 crop.
  p.latest_format = ExportFormat::Vertical;
  write_params(p);
  open_editor();
  host_.click(host_.get(".adjust-centering-btn"));
  host_.settle();
  EXPECT_EQ(text(".centering-header .muted"),
            "Drag the dot on each scene to set where the 9:16 crop is anchored. Scenes without a detected face "
            "start at the center.");
  auto cards = host_.find_all(".cscene-card");
  ASSERT_FALSE(cards.empty()) << host_.html();
  EXPECT_EQ(*cards[0]->attr("data-crop-w-pct"), "31.640625");
  EXPECT_EQ(host_.find(".cscene-badge"), nullptr);

  wishes_.log.clear();
  const int drag = eval_with("__tessarvoldeCenteringDrag");
  host_.eval_send(drag, Json{{"kind", "set_center"}, {"scene_idx", 1}, {"cx", 0.7321}, {"cy", 0.2}});
  host_.settle();
  // The centre is stored as sent, 0.7321; only the card rounds it, to 73 %.
  EXPECT_EQ(read_clip_params(kVideoUuid, kClipUuid).scene_centers.at(1), (SceneCenter{0.7321f, 0.2f}));
  auto* card = host_.get(".cscene-card[data-scene-idx=1]");
  EXPECT_EQ(card->attr("style")->substr(0, 20), "--cx: 73%; --cy: 20%");
  EXPECT_NE(host_.find(".cscene-card[data-scene-idx=1] .cscene-badge"), nullptr);
  EXPECT_NE(wishes_.find("seek 2000"), std::string::npos);

  // A scene the clip does not have: stored, no seek.
  wishes_.log.clear();
  host_.eval_send(drag, Json{{"kind", "set_center"}, {"scene_idx", 40}, {"cx", 0.1}, {"cy", 0.1}});
  host_.settle();
  EXPECT_TRUE(read_clip_params(kVideoUuid, kClipUuid).scene_centers.contains(40));
  EXPECT_EQ(wishes_.find("seek 2000"), std::string::npos);

  host_.click(host_.get(".centering-modal .btn-primary"));
  host_.settle();
  EXPECT_EQ(host_.find(".centering-backdrop"), nullptr);
}

}  // namespace
}  // namespace tv::testing
