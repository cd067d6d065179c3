// The open editor follows its clip's params.json while sync writes it.

#include <gtest/gtest.h>

#include "app/sync/sync_flags.h"
#include "ui/editor/editor_fixture.h"
#include "ui/editor/params_follow.h"

namespace tv::testing {
namespace {

using base::json::Json;

class ParamsFollowTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    write_transcript(20);
    ClipParameters p = default_clip_params();
    p.format = p.latest_format.emplace(ExportFormat::Vertical);
    write_params(p);
    open_editor();
    ASSERT_EQ(text(".seg.active"), "Vertical 9:16");
  }

  // What a download of another device's version does: the file replaced
  // whole, then the change counted.
  void sync_writes(ExportFormat format, std::int64_t start_ms = 1000, std::int64_t end_ms = 9000) {
    ClipParameters theirs = default_clip_params();
    theirs.format = theirs.latest_format.emplace(format);
    theirs.start_ms = start_ms;
    theirs.end_ms = end_ms;
    testsupport::write_text(clip_folder() / "params.json", serialize_clip_params(theirs));
    SYNC_CHANGE_COUNTER.fetch_add(1);
  }
  // Moves the editor's clock until `done` holds (the file is read on the
  // blocking pool).
  bool follow_until(const std::function<bool()>& done) {
    return poll_until([&] {
      host_.advance(kParamsFollowMs);
      host_.settle();
      return done();
    });
  }
  void trim(std::int64_t start_ms, std::int64_t end_ms) {
    host_.eval_send(eval_with("__tessarvoldeTrimDrag"),
                    Json{{"kind", "trim_commit"}, {"start_ms", start_ms}, {"end_ms", end_ms}});
    host_.settle();
  }
  bool trimmed_to(std::int64_t start_ms) {
    host_.settle();
    const auto* edge = host_.find(".trim-word.start-edge");
    return edge && *edge->attr("data-start-ms") == std::to_string(start_ms);
  }
};

TEST_F(ParamsFollowTest, AnotherDevicesChangeShowsAndALaterEditKeepsIt) {
  sync_writes(ExportFormat::Square);
  ASSERT_TRUE(follow_until([&] { return text(".seg.active") == "Square 1:1"; }));
  EXPECT_EQ(host_.find(".confirm-card"), nullptr);

  trim(2000, 4900);
  ASSERT_TRUE(poll_until([&] { return trimmed_to(2000); }));
  const ClipParameters stored = read_clip_params(kVideoUuid, kClipUuid);
  EXPECT_EQ(stored.format, ExportFormat::Square);
  EXPECT_EQ(stored.start_ms, 2000);
  EXPECT_EQ(stored.end_ms, 4900);
}

// An edit made here whose save meets the other device's change: nothing is
// written over either until the user picks; each answer keeps one whole.
TEST_F(ParamsFollowTest, AnEditThatMeetsAnotherDevicesChangeAsksWhichToKeep) {
  struct Case {
    const char* button;
    ExportFormat format;
    std::int64_t start_ms;
  } cases[] = {{".confirm-actions .ghost", ExportFormat::Vertical, 3000},
               {".confirm-actions .primary", ExportFormat::Square, 1000}};
  for (const auto& c : cases) {
    std::string disk_before;
    {
      HeldRecordWrites held;
      trim(3000, 6900);
      sync_writes(ExportFormat::Square);
      disk_before = testsupport::read_text(clip_folder() / "params.json");
      held.release();
    }
    // The held save found the file changed and kept it.
    EXPECT_EQ(testsupport::read_text(clip_folder() / "params.json"), disk_before) << c.button;
    ASSERT_TRUE(follow_until([&] { return host_.find(".confirm-card") != nullptr; })) << c.button;
    EXPECT_EQ(text(".confirm-title"), "This clip changed on another device");
    EXPECT_EQ(texts(".confirm-actions button"), (std::vector<std::string>{"Keep mine", "Use theirs"}));

    host_.click(host_.get(c.button));
    host_.settle();
    EXPECT_EQ(host_.find(".confirm-card"), nullptr);
    const ClipParameters stored = read_clip_params(kVideoUuid, kClipUuid);
    EXPECT_EQ(stored.format, c.format) << c.button;
    EXPECT_EQ(stored.start_ms, c.start_ms) << c.button;
    EXPECT_EQ(text(".seg.active"), c.format == ExportFormat::Square ? "Square 1:1" : "Vertical 9:16");

    // Back to where the next case starts, through the editor itself.
    host_.click(host_.find_all(".seg-control .seg")[1]);
    host_.settle();
    trim(1000, 9000);
    ASSERT_TRUE(poll_until([&] { return trimmed_to(1000); }));
    wait_for_record_writes(clip_folder());
  }
}

}  // namespace
}  // namespace tv::testing
