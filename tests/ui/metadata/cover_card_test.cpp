// The cover card: which frame each player position asks for and what it
// says, the file dialog, one job at a time, and the real ffmpeg jobs (a
// 480 px WebP; a failed capture or a picture ffmpeg cannot read keeps the
// cover there was).
#include "ui/metadata/cover_card.h"

#include "desktop/platform.h"
#include "media/analysis/video_probe.h"
#include "media/covers.h"
#include "media/media_fixtures.h"
#include "metadata_fixture.h"


namespace tv {
namespace {

using metadata_test::MetadataFixture;

// Mounts the card with signals for the player position and for whether it is shown, so a test can
// move the player or take the card away without mounting again.
class CoverCardTest : public MetadataFixture {
 protected:
  CoverCardTest() { desktop::set_platform(&platform_); }
  // The body of a destructor runs before the members are destroyed, so the global pointer is
  // cleared while platform_ still exists.
  ~CoverCardTest() override { desktop::set_platform(nullptr); }
  // Without an argument the card gets the fixture's services, whose jobs are counted and can be
  // held; the test of real captures passes its own.
  void mount(MetadataServicesPtr services = nullptr) {
    host_.mount(metadata_test::shown_card<CoverCardProps, CoverCard>(
        {video_, position_, services ? services : services_}, mounted_));
    host_.settle();
  }
  rx::headless::DomNode* frame_button() { return host_.get_text("Choose current video frame"); }
  rx::headless::DomNode* upload_button() { return host_.get_text("Upload\u2026"); }
  std::string status() {
    auto* n = host_.find(".metadata-info-status");
    return n ? rx::headless::text_content(n) : "";
  }
  desktop::RecordingPlatform platform_;
  rx::Signal<double> position_{0.0};
  rx::Signal<bool> mounted_{true};
};

TEST_F(CoverCardTest, ThePositionPicksTheFrameAndTheMessage) {
  mount();
  EXPECT_EQ(text_of(".metadata-cover-thumb.is-empty"), "No cover");
  EXPECT_EQ(*frame_button()->attr("title"), "Use the frame the player is paused on");
  // The limit lies between 0.04 and 0.05 seconds: below it the cover is reset to the
  // representative frame. The message rounds to one decimal, so 12.345 reads 12.3s, while the job
  // gets the exact position.
  const struct {
    double position;
    bool reset;
    const char* status;
  } cases[] = {{0, true, "Cover set to representative frame."},
               {0.04, true, "Cover set to representative frame."},
               {0.05, false, "Cover set at 0.1s."},
               {12.345, false, "Cover set at 12.3s."}};
  for (const auto& c : cases) {
    position_.set(c.position);
    host_.click(frame_button());
    host_.settle();
    EXPECT_EQ(jobs_.cover_reset, c.reset) << c.position;
    // A reset asks for no particular second, so the recorded one is compared just for the
    // captures.
    if (!c.reset) {
      EXPECT_EQ(jobs_.cover_secs, c.position);
    }
    EXPECT_EQ(status(), c.status) << c.position;
  }
}

TEST_F(CoverCardTest, TheDialogAsksForImagesAndACancelChangesNothing) {
  mount();
  // A capture first leaves a message on the card, so that the end of the test can show that the
  // cancelled dialog did not replace it.
  position_.set(5);
  host_.click(frame_button());
  host_.settle();
  // No dialog answer was queued, which counts as a cancel.
  host_.click(upload_button());
  host_.settle();
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  const auto& d = platform_.dialogs[0];
  EXPECT_FALSE(d.multiple || d.folders || d.save);
  EXPECT_EQ(d.title, "");
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].name, "Image");
  // The bracket pairs make the patterns ignore case: "*.[jJ][pP][gG]" matches both a.jpg and
  // a.JPG.
  EXPECT_EQ(d.filters[0].patterns,
            (std::vector<std::string>{"*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]", "*.[pP][nN][gG]",
                                      "*.[wW][eE][bB][pP]", "*.[gG][iI][fF]", "*.[bB][mM][pP]",
                                      "*.[tT][iI][fF][fF]"}));
  EXPECT_EQ(status(), "Cover set at 5.0s.");
  EXPECT_EQ(jobs_.cover_jobs, 1);
}

// Two jobs writing one cover at once: the buttons stay disabled while one
// runs, also in a card made again meanwhile (the user left and came back).
TEST_F(CoverCardTest, OneJobAtATimeForACover) {
  mount();
  // Closed before the click, so the job stays unfinished while the buttons are examined.
  jobs_.gate.close();
  position_.set(1);
  click_while_held(frame_button());
  click_while_held(frame_button());
  EXPECT_NE(frame_button()->attr("disabled"), nullptr);
  EXPECT_NE(upload_button()->attr("disabled"), nullptr);
  // Settling would wait for the held job: only what is ready runs.
  mounted_.set(false);
  host_.loop().run_ready();
  ASSERT_NE(host_.find(".left"), nullptr);
  mounted_.set(true);
  host_.loop().run_ready();
  // This is a new card with fresh state of its own, so the running job must be known outside the
  // card.
  EXPECT_NE(frame_button()->attr("disabled"), nullptr);
  jobs_.gate.open();
  host_.settle();
  EXPECT_EQ(jobs_.cover_jobs, 1);
  EXPECT_EQ(frame_button()->attr("disabled"), nullptr);
  EXPECT_EQ(upload_button()->attr("disabled"), nullptr);
  EXPECT_EQ(status(), "");  // the first card's message went with it
}

TEST_F(CoverCardTest, RealCapturesMakeA480PixelWebpAndAFailureKeepsIt) {
  media_fixtures::copy("v3.mp4", video_);
  mount(real_metadata_services());
  position_.set(1.0);
  host_.click(frame_button());
  host_.settle();
  EXPECT_EQ(status(), "Cover set at 1.0s.");
  const fs::path cover = video_cover_path(video_);
  // Kept to compare with after the two failures, which must leave the file byte for byte the same.
  const std::string bytes = testsupport::read_text(cover);
  // A WebP file starts with "RIFF", four bytes of size and then "WEBP", so the two checks below
  // need 12 bytes.
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WEBP");
  auto size = probe_video_stream(cover);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->height, 480u);
  auto* img = host_.get("img.metadata-cover-thumb");
  EXPECT_EQ(*img->attr("alt"), "Cover");
  // Compares the first 20 characters, "/covers/" and the start of the escaped path, so the version
  // number at the end of the address does not matter.
  EXPECT_EQ(img->attr("src")->rfind(cover_page_url(video_, 0).substr(0, 20), 0), 0u);

  position_.set(1000);  // past the end: no frame to take
  host_.click(frame_button());
  host_.settle();
  EXPECT_EQ(status().rfind("Capture failed: ffmpeg cover-at extract failed", 0), 0u) << status();
  EXPECT_EQ(testsupport::read_text(cover), bytes);

  const fs::path not_a_picture = dir_.path() / "notes.png";
  testsupport::write_text(not_a_picture, "not an image");
  // The dialog takes its answer from this queue, so the file is added before the click.
  platform_.dialog_answers.push_back({not_a_picture});
  host_.click(upload_button());
  host_.settle();
  EXPECT_EQ(status(), "Cover import failed: ffmpeg cover import failed");
  EXPECT_EQ(testsupport::read_text(cover), bytes);

  platform_.dialog_answers.push_back({media_fixtures::path("pic.png")});
  host_.click(upload_button());
  host_.settle();
  EXPECT_EQ(status(), "Cover updated.");
  EXPECT_NE(testsupport::read_text(cover), bytes);
}

TEST(CoverPageUrl, EveryByteButTheUnreservedIsEscaped) {
  // Slashes are escaped too, and é becomes its two UTF-8 bytes, %C3%A9. Letters, digits and the
  // characters _ - ~ . stay as they are.
  EXPECT_EQ(cover_page_url("/a b/Vidéo_1-x~.mp4", 17),
            "/covers/%2Fa%20b%2FVid%C3%A9o_1-x~.mp4?v=17");
  // The byte 0xFF is not valid UTF-8, so it is replaced by U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(cover_page_url(std::string("/v/\xff.mp4"), 0), "/covers/%2Fv%2F%EF%BF%BD.mp4?v=0");
}

}  // namespace
}  // namespace tv
