// The Advanced settings step: what the volume slider stores and shows, junk
// values, and the skip-silences box, each saved to params.json at once.
#include "ui/editor/settings/step_settings.h"

#include <gtest/gtest.h>

#include "subtitle_fixture.h"

namespace tv {
namespace {

using subtitle_test::EditorTest;
using subtitle_test::kClip;
using subtitle_test::kVideo;

// Mounts the Advanced settings step on a params_ signal that starts from the default parameters,
// then works its slider and checkbox. Edits are checked in the signal or in the file read back for
// the same video and clip ids, and volume also in the label and slider. The percent conversion is
// tested directly, without a page.
class StepSettingsTest : public EditorTest {
 protected:
  void mount() {
    EditorClip open;
    // These ids decide which file the step saves to, so they must match the ones passed to
    // read_clip_params.
    open.clip.video_uuid = kVideo;
    open.clip.uuid = kClip;
    const EditorState state{rx::Signal<EditorClip>(open), params_, rx::Signal<EditorStep>(),
                            rx::Signal<std::uint64_t>(0), rx::Signal<bool>(false), nullptr};
    host_.mount(rx::component(StepSettings, state, "StepSettings"));
  }
  rx::headless::DomNode* slider() { return host_.get("input[type=range]"); }
  rx::Signal<ClipParameters> params_{default_clip_params()};
};

TEST_F(StepSettingsTest, VolumeIsStoredAsAFactorAndShownAsChosen) {
  mount();
  EXPECT_EQ(text_of(".field label"), "Volume: 100%");
  // The slider's percent is divided by 100 for storage and must come back unchanged. In doubles
  // 1.15 * 100 falls just below 115, so a plain cut would show 114. A leading plus is accepted,
  // and that last row leaves the 0.35 that the junk loop expects.
  const struct {
    const char* sent;
    double stored;
    const char* shown;
  } cases[] = {{"0", 0.0, "0"},     {"400", 4.0, "400"}, {"115", 1.15, "115"}, {"205", 2.05, "205"},
               {"230", 2.3, "230"}, {"255", 2.55, "255"}, {"+35", 0.35, "35"}};
  for (const auto& c : cases) {
    host_.input(slider(), c.sent);
    EXPECT_DOUBLE_EQ(params_.peek().volume, c.stored) << c.sent;
    EXPECT_DOUBLE_EQ(read_clip_params(kVideo, kClip).volume, c.stored) << c.sent;
    EXPECT_EQ(text_of(".field label"), std::string("Volume: ") + c.shown + "%") << c.sent;
    EXPECT_EQ(slider()->value, c.shown) << c.sent;
  }
  for (const char* junk : {"", "+", "-", "1.5", "abc", "99999999999"}) {
    host_.input(slider(), junk);
    EXPECT_DOUBLE_EQ(params_.peek().volume, 0.35) << junk;
  }
}

TEST_F(StepSettingsTest, PercentShownSaturatesAndNotANumberShowsZero) {
  EXPECT_EQ(volume_percent(1e300), 2147483647);
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit in an int
  // literal.
  EXPECT_EQ(volume_percent(-1e300), -2147483647 - 1);
  EXPECT_EQ(volume_percent(std::nan("")), 0);
}

TEST_F(StepSettingsTest, TheCheckboxWritesEachChange) {
  mount();
  auto* box = host_.get("input[type=checkbox]");
  // Skipping is on by default, so the first click must save false and the second true.
  ASSERT_TRUE(params_.peek().skip_silences);
  host_.click(box);
  EXPECT_FALSE(read_clip_params(kVideo, kClip).skip_silences);
  host_.click(host_.get("input[type=checkbox]"));
  EXPECT_TRUE(read_clip_params(kVideo, kClip).skip_silences);
}

TEST_F(StepSettingsTest, TheHelpSaysWhatSkippingDoes) {
  mount();
  EXPECT_EQ(text_of("p.muted"),
            "Skip silences cuts every pause of 500 ms or more between shown subtitle words, keeping "
            "100 ms of it on either side; hidden words count as silence. The preview plays the clip "
            "as cut and the export holds the same cut.");
}

}  // namespace
}  // namespace tv
