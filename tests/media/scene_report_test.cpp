/*
 * Checks the JSON form of a scene report: the exact text written, what the parser accepts or
 * refuses, and the loader that finds a report from a video's path. Writing and parsing are tested
 * in memory, as a round trip and as a table of odd inputs. The loader test then puts serialised
 * text where the loader looks and varies the schema version and the content.
 */
#include "media/scene_report.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(SceneReportTest, WritesFieldsInOrderAndReadsBack) {
  // The face values are floats, and 0.9f must print as 0.9; widened to double first it would come
  // out as 0.8999999761581421. The second scene has no face, so its key is left out rather than
  // written as null.
  SceneReport r{
      2, 12.0, 1920, 1080, {Scene{0.0, Face{1.5f, 2.0f, 30.25f, 40.0f, 0.9f}}, Scene{6.5, {}}}};
  const std::string text = serialize_scene_report(r);
  EXPECT_EQ(text,
            "{\n  \"schema_version\": 2,\n  \"duration\": 12.0,\n  \"source_width\": 1920,\n"
            "  \"source_height\": 1080,\n  \"scenes\": [\n    {\n      \"start\": 0.0,\n"
            "      \"face\": {\n        \"x\": 1.5,\n        \"y\": 2.0,\n        \"w\": 30.25,\n"
            "        \"h\": 40.0,\n        \"score\": 0.9\n      }\n    },\n    {\n"
            "      \"start\": 6.5\n    }\n  ]\n}");
  auto back = parse_scene_report(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, r);
  EXPECT_EQ(serialize_scene_report(SceneReport{2, 1.0, 1, 1, {}}).find("\"scenes\": []") !=
                std::string::npos,
            true);
}

TEST(SceneReportTest, ReadTable) {
  const std::string tail = R"("source_width": 640, "source_height": 480, "scenes": [])";
  struct Case {
    std::string text;
    bool ok;
    std::string error_has;
  } cases[] = {
      {R"({"duration": 3, )" + tail + "}", true, ""},
      {R"({"scenes": [{"start": 12, "face": null}], "duration": 1.5, "source_width": 1, "source_height": 1})",
       true, ""},
      {R"({"schema_version": 2})", false, "duration"},
      {R"({"duration": 1, "scenes": []})", false, "source_width"},
      {R"({"duration": null, )" + tail + "}", false, "duration"},
      {R"({"duration": 1, "source_width": 1920.0, "source_height": 1, "scenes": []})", false, ""},
      {R"({"duration": 1, "source_width": -1, "source_height": 1, "scenes": []})", false, ""},
      {R"({"duration": 1, "source_width": 4294967296, "source_height": 1, "scenes": []})", false,
       ""},
      {R"({"duration": 1, "source_width": 1, "source_height": 1, "scenes": [{"start": 0, "face": {"x": 1, "y": 1, "w": 1, "h": 1}}]})",
       false, "score"},
      {R"({"duration": 1, "duration": 2, )" + tail + "}", false, ""},
      {R"({"duration": 1, "extra": {"any": [1]}, )" + tail + "}", true, ""},
      {R"({"duration": 1, )" + tail, false, ""},
      {"[]", false, ""},
  };
  // Integers are accepted for the duration and start, but 1920.0 is refused for a width, as is
  // 4294967296, one past the largest 32-bit unsigned value. Unknown keys are skipped, duplicate
  // keys are an error. An empty error_has leaves the message unchecked.
  for (const auto& c : cases) {
    auto r = parse_scene_report(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.text;
    if (!r.ok() && !c.error_has.empty()) {
      EXPECT_NE(r.error().message().find(c.error_has), std::string::npos) << r.error().message();
    }
  }
  auto no_version = parse_scene_report(R"({"duration": 3, )" + tail + "}");
  // An absent version reads as 0, which differs from the current 2.
  EXPECT_EQ(no_version->schema_version, 0u);
  auto int_start = parse_scene_report(
      R"({"scenes": [{"start": 12, "face": null}], "duration": 1.5, "source_width": 1, "source_height": 1})");
  EXPECT_EQ(int_start->scenes[0].start, 12.0);
  EXPECT_FALSE(int_start->scenes[0].face.has_value());
  // A null face reads as no face, so writing the report again drops the key.
  EXPECT_EQ(serialize_scene_report(*int_start).find("face"), std::string::npos);
}

TEST(SceneReportTest, NanDurationIsWrittenAsNullAndThenUnreadable) {
  // JSON has no NaN, so the writer puts null, and the reader refuses a null duration: such a
  // report does not survive a round trip.
  const std::string text = serialize_scene_report(SceneReport{2, NAN, 1, 1, {}});
  EXPECT_NE(text.find("\"duration\": null"), std::string::npos);
  EXPECT_FALSE(parse_scene_report(text).ok());
}

TEST(SceneReportTest, LoaderTakesOnlyTheCurrentSchema) {
  testsupport::TempDir dir;
  const fs::path video = dir.path() / "v" / "v.mp4";
  EXPECT_FALSE(read_scene_report(video).has_value());

  const fs::path file = dir.path() / "v/metadata/scenes.json";
  testsupport::write_text(file, serialize_scene_report(SceneReport{2, 5.0, 2, 2, {}}));
  EXPECT_TRUE(read_scene_report(video).has_value());

  testsupport::write_text(file, serialize_scene_report(SceneReport{1, 5.0, 2, 2, {}}));
  testsupport::DiagCapture diag;
  // Version 1 is refused with a diagnostic rather than silently; the capture starts just before
  // this call.
  EXPECT_FALSE(read_scene_report(video).has_value());
  EXPECT_TRUE(
      diag.contains("[scenes] cache invalid (schema v1, current v2) for " + video.string()));

  testsupport::write_text(file, "{");
  EXPECT_FALSE(read_scene_report(video).has_value());
}

}  // namespace
}  // namespace tv
