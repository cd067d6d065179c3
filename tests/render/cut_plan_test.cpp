/*
 * Pins down how a cut plan becomes ffmpeg arguments, comparing exact strings without running
 * ffmpeg. The early tests take the pieces one at a time: crop expressions, centre points, the
 * mapping from source to output time, and the picture and sound filters. The CutArguments tests
 * then check the assembled command, which has one form for a single kept span and a filter graph
 * for several. Small builders supply the inputs, and each test changes only the fields it is
 * about.
 */
#include "render/cut_plan.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv::render {
namespace {

constexpr FrameSize kVertical{1080, 1920};
constexpr FrameSize kHorizontal{1920, 1080};

// Builds a scene from a 1920x1080 source. Without face_cx the face fields keep their defaults,
// which is how a scene with no face is expressed.
SceneSegment scene(std::size_t idx, std::int64_t s, std::int64_t e, std::optional<float> face_cx) {
  SceneSegment seg;
  seg.scene_idx = idx;
  seg.start_ms = s;
  seg.end_ms = e;
  seg.source_width = 1920;
  seg.source_height = 1080;
  if (face_cx) {
    seg.has_face = true;
    seg.face_cx = *face_cx;
  }
  return seg;
}

// Flattens the result to one string for the table. "none" stands for a successful call that needs
// no crop; a failed call also returns it, but the EXPECT has already failed the test by then.
std::string crop(std::uint32_t sw, std::uint32_t sh, FrameSize out,
                 std::vector<CentrePoint> points = {{0.0, 0.5f}}) {
  auto r = crop_filter(sw, sh, out, points);
  EXPECT_TRUE(r.ok());
  return r.ok() && *r ? **r : std::string("none");
}

TEST(CropFilter, Table) {
  struct Case {
    const char* name;
    std::uint32_t sw, sh;
    FrameSize out;
    std::vector<CentrePoint> points;
    std::string want;
  };
  // A 9:16 window in a 1080-high frame is 607.5 wide, given as 608. Its left edge is centre * 1920
  // - 304, held within 0 to 1312: 0.5 gives 656, 0.25 gives 176, and 1.0 gives 1616, cut to 1312.
  // Later points add the difference from the previous offset, so 176 to 1136 is +960. A switch
  // comes about half a frame early at 30 fps (4.0 becomes 3.983) but not before 0. The backslash
  // keeps the comma inside gte from ending the filter. When the height is cropped, the window
  // stays in the middle whatever cx is.
  const std::vector<Case> cases = {
      {"wide to vertical, centred", 1920, 1080, kVertical, {{0.0, 0.5f}}, "crop=608:1080:656:0"},
      {"two scenes moving right",
       1920,
       1080,
       kVertical,
       {{0.0, 0.25f}, {4.0, 0.75f}},
       "crop=608:1080:176+gte(t\\,3.983)*960:0"},
      {"scene moving left",
       1920,
       1080,
       kVertical,
       {{0.0, 0.75f}, {2.0, 0.25f}},
       "crop=608:1080:1136+gte(t\\,1.983)*(-960):0"},
      {"unchanged centre adds no term",
       1920,
       1080,
       kVertical,
       {{0.0, 0.5f}, {3.0, 0.5f}},
       "crop=608:1080:656:0"},
      {"edge clamps to the frame", 1920, 1080, kVertical, {{0.0, 1.0f}}, "crop=608:1080:1312:0"},
      {"switch at output start never negative",
       1920,
       1080,
       kVertical,
       {{0.0, 0.0f}, {0.0, 1.0f}},
       "crop=608:1080:0+gte(t\\,0.000)*1312:0"},
      {"tall to horizontal", 1080, 1920, kHorizontal, {{0.0, 0.1f}}, "crop=1080:608:0:656"},
      {"same aspect", 1920, 1080, kHorizontal, {{0.0, 0.5f}}, "none"},
      {"nearly the same aspect", 1920, 1084, kHorizontal, {{0.0, 0.5f}}, "none"},
      {"just beyond the tolerance", 1920, 1088, kHorizontal, {{0.0, 0.5f}}, "crop=1920:1080:0:4"},
  };
  for (const auto& c : cases) EXPECT_EQ(crop(c.sw, c.sh, c.out, c.points), c.want) << c.name;
}

TEST(CropFilter, SourceUnderTwoPixelsFailsWithAMessage) {
  // One short side is enough to fail, even when the other is 1920, and a zero side gets the same
  // message instead of a division or an empty crop.
  for (auto [sw, sh, out] : {std::tuple{1u, 1u, kHorizontal}, std::tuple{1u, 1u, kVertical},
                             std::tuple{1920u, 1u, kVertical}, std::tuple{1920u, 0u, kVertical}}) {
    auto r = crop_filter(sw, sh, out, {{0.0, 0.5f}});
    ASSERT_FALSE(r.ok()) << sw << "x" << sh;
    EXPECT_EQ(
        r.error().message(),
        fmt::format("source video is too small to crop ({}x{}): each side needs 2 pixels", sw, sh));
  }
}

TEST(CentrePoints, OverridesFacesAndDefaults) {
  // One span kept from 0 makes output times equal source times, so the scene starts at 5000 and
  // 9000 ms appear directly as 5.0 and 9.0 s.
  const std::vector<KeptSegment> kept = {{0, 20000}};
  const std::vector<SceneSegment> scenes = {scene(0, 0, 5000, 0.2f), scene(1, 5000, 9000, 0.9f),
                                            scene(2, 9000, 20000, std::nullopt)};
  // Keyed by scene index, not by position in time: this moves scene 1 only.
  SceneCentres centres = {{1, {0.4f, 0.5f}}};
  auto points = centre_points(scenes, kept, centres);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FLOAT_EQ(points[0].cx, 0.2f);  // face
  EXPECT_FLOAT_EQ(points[1].cx, 0.4f);  // override wins over the face
  EXPECT_FLOAT_EQ(points[2].cx, 0.5f);  // neither
  EXPECT_DOUBLE_EQ(points[1].t_secs, 5.0);
  EXPECT_DOUBLE_EQ(points[2].t_secs, 9.0);
}

// The list of points is not empty even without scenes, so a crop still has a starting position.
TEST(CentrePoints, NoScenesGiveOneCentredPoint) {
  auto points = centre_points({}, {{0, 1000}}, {});
  ASSERT_EQ(points.size(), 1u);
  EXPECT_DOUBLE_EQ(points[0].t_secs, 0.0);
  EXPECT_FLOAT_EQ(points[0].cx, 0.5f);
}

TEST(CentrePoints, OverrideOutOfRangeIsClamped) {
  // The override of 1.7 lies beyond the right edge and is pulled back to 1.0.
  auto points = centre_points({scene(0, 0, 1000, std::nullopt)}, {{0, 1000}}, {{0, {1.7f, 0}}});
  EXPECT_FLOAT_EQ(points[0].cx, 1.0f);
}

TEST(OutputTime, GapsAreCutOut) {
  // Output time is the kept footage before the given source time. 5500 has the whole first span
  // (1000 ms) and 500 ms of the second, giving 1500. Times before the first span give 0, and times
  // after the last give the full 2000.
  const std::vector<KeptSegment> kept = {{1000, 2000}, {5000, 6000}};
  EXPECT_EQ(output_time_ms(kept, 500), 0);
  EXPECT_EQ(output_time_ms(kept, 1500), 500);
  EXPECT_EQ(output_time_ms(kept, 3000), 1000);  // inside the gap
  EXPECT_EQ(output_time_ms(kept, 5500), 1500);
  EXPECT_EQ(output_time_ms(kept, 9000), 2000);
}

TEST(VideoChain, WithAndWithoutCropAndOutro) {
  // Crop has to come before scale because its numbers are in source pixels. The black outro is
  // added last, on frames that already have the output size and rate.
  EXPECT_EQ(video_chain(std::nullopt, kHorizontal, 0), "scale=1920:1080,fps=30");
  EXPECT_EQ(video_chain(std::string("crop=608:1080:656:0"), kVertical, 2500),
            "crop=608:1080:656:0,scale=1080:1920,fps=30,"
            "tpad=stop_mode=add:stop_duration=2.500:color=black");
}

TEST(AudioFilters, Table) {
  struct Case {
    const char* name;
    double volume;
    std::int64_t outro;
    std::vector<KeptSegment> kept;
    std::vector<std::string> want;
  };
  // The fade lasts 600 ms, or the whole footage if that is shorter, and ends where the kept
  // footage ends: 10000 - 600 gives 9.400. Two spans of 500 ms count as 1000 ms, so their fade
  // starts at 0.400. A volume within rounding distance of 1 adds no filter.
  const std::vector<Case> cases = {
      {"unchanged volume", 1.0005, 0, {{0, 1000}}, {}},
      {"quieter", 0.8, 0, {{0, 1000}}, {"volume=0.80"}},
      {"outro after 10 s",
       1.0,
       2500,
       {{0, 10000}},
       {"afade=t=out:st=9.400:d=0.600", "apad=pad_dur=2.500"}},
      {"short footage fades entirely",
       1.0,
       1000,
       {{0, 400}},
       {"afade=t=out:st=0.000:d=0.400", "apad=pad_dur=1.000"}},
      {"volume then outro",
       2.0,
       1000,
       {{0, 500}, {1000, 1500}},
       {"volume=2.00", "afade=t=out:st=0.400:d=0.600", "apad=pad_dur=1.000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(audio_filters(c.volume, c.outro, c.kept), c.want) << c.name;
}

// Starts from one horizontal job with only the required fields set; volume, outro, scenes, centres
// and sound keep their defaults unless a test changes them.
CutInputs inputs(std::vector<KeptSegment> kept) {
  CutInputs in;
  in.source = "/videos/src.mp4";
  in.base_path = "/cache/base.mp4";
  in.kept = std::move(kept);
  in.out = kHorizontal;
  return in;
}

// Puts the shared encoding options between the two parts, where cut_arguments places them. They
// come from the real function, so changing an encoder setting does not break these tests, while
// moving the options does.
std::vector<std::string> with_encoding(std::vector<std::string> head,
                                       const std::vector<std::string>& tail) {
  const auto& enc = common_encoding_arguments();
  head.insert(head.end(), enc.begin(), enc.end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(CutArguments, OneSpan) {
  auto in = inputs({{5000, 12500}});
  in.volume = 0.5;
  auto args = cut_arguments(in);
  ASSERT_TRUE(args.ok());
  // The seek and duration stand before -i, so they apply to the input: 12500 - 5000 gives 7.500 s.
  // The question mark in 0:a:0? makes the sound stream optional, so a silent source does not fail
  // the mapping.
  EXPECT_EQ(*args, with_encoding({"-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-y",
                                  "-ss",
                                  "5.000",
                                  "-t",
                                  "7.500",
                                  "-i",
                                  "/videos/src.mp4",
                                  "-vf",
                                  "scale=1920:1080,fps=30",
                                  "-r",
                                  "30",
                                  "-map",
                                  "0:v:0",
                                  "-map",
                                  "0:a:0?",
                                  "-map_chapters",
                                  "-1",
                                  "-map_metadata",
                                  "-1"},
                                 {"-af", "volume=0.50", "/cache/base.mp4"}));
}

TEST(CutArguments, OneSpanOfUnderTwoMsLastsOneMs) {
  auto args = cut_arguments(inputs({{5000, 5001}}));
  ASSERT_TRUE(args.ok());
  // Element 7 is the value after -t.
  EXPECT_EQ((*args)[7], "0.001");
}

TEST(CutArguments, SeveralSpans) {
  auto in = inputs({{1000, 2000}, {3000, 4500}, {6000, 7000}});
  auto args = cut_arguments(in);
  ASSERT_TRUE(args.ok());
  // Each span is trimmed from the same input and its timestamps restart at zero, as concat expects
  // of its segments. The concat inputs alternate picture and sound, span by span. With no sound
  // filter to apply, anull passes the sound through so that the [outa] label still exists for
  // -map.
  const std::string graph =
      "[0:v]trim=start=1.000:end=2.000,setpts=PTS-STARTPTS[v0];"
      "[0:a]atrim=start=1.000:end=2.000,asetpts=PTS-STARTPTS[a0];"
      "[0:v]trim=start=3.000:end=4.500,setpts=PTS-STARTPTS[v1];"
      "[0:a]atrim=start=3.000:end=4.500,asetpts=PTS-STARTPTS[a1];"
      "[0:v]trim=start=6.000:end=7.000,setpts=PTS-STARTPTS[v2];"
      "[0:a]atrim=start=6.000:end=7.000,asetpts=PTS-STARTPTS[a2];"
      "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[catv][acat];"
      "[acat]anull[outa];[catv]scale=1920:1080,fps=30[outv]";
  EXPECT_EQ(*args,
            with_encoding({"-hide_banner", "-loglevel", "error", "-y", "-i", "/videos/src.mp4",
                           "-filter_complex", graph, "-map", "[outv]", "-map", "[outa]",
                           "-map_chapters", "-1", "-map_metadata", "-1", "-r", "30"},
                          {"/cache/base.mp4"}));
}

TEST(CutArguments, SeveralSpansWithOutroAndCrop) {
  auto in = inputs({{0, 1000}, {2000, 3000}});
  in.out = kVertical;
  in.outro_ms = 1500;
  in.scenes = {scene(0, 0, 3000, 0.5f)};
  auto args = cut_arguments(in);
  ASSERT_TRUE(args.ok());
  // With several spans there is no seek before -i, so element 7 is the filter graph. The two spans
  // keep 2000 ms, which puts the 600 ms fade at 1.400.
  const auto& graph = (*args)[7];
  EXPECT_NE(graph.find("[acat]afade=t=out:st=1.400:d=0.600,apad=pad_dur=1.500[outa];"),
            std::string::npos)
      << graph;
  EXPECT_NE(graph.find("[catv]crop=608:1080:656:0,scale=1080:1920,fps=30,tpad=stop_mode=add:"
                       "stop_duration=1.500:color=black[outv]"),
            std::string::npos)
      << graph;
}

TEST(CutArguments, SourceWithoutSoundGetsAPictureOnlyGraph) {
  auto in = inputs({{1000, 2000}, {3000, 4000}});
  // Without sound, the atrim parts, the concat sound output and the [outa] mapping all have to go
  // together, since a label that nothing produces would make ffmpeg reject the graph. The outro
  // still lengthens the picture.
  in.has_audio = false;
  in.outro_ms = 1000;
  auto args = cut_arguments(in);
  ASSERT_TRUE(args.ok());
  const auto& graph = (*args)[7];
  EXPECT_EQ(graph,
            "[0:v]trim=start=1.000:end=2.000,setpts=PTS-STARTPTS[v0];"
            "[0:v]trim=start=3.000:end=4.000,setpts=PTS-STARTPTS[v1];"
            "[v0][v1]concat=n=2:v=1:a=0[catv];"
            "[catv]scale=1920:1080,fps=30,tpad=stop_mode=add:stop_duration=1.000:color=black"
            "[outv]");
  EXPECT_EQ(std::count(args->begin(), args->end(), "[outa]"), 0);
}

TEST(CutArguments, CentringIsLogged) {
  // Has to exist before cut_arguments runs in order to catch its messages.
  testsupport::DiagCapture diag;
  auto in = inputs({{0, 5000}});
  in.out = kVertical;
  // Overrides for scenes 2 and 10, while the scene list is empty: both are logged, 2 before 10,
  // but neither moves the crop. The single default point at 0.500 gives the offset 656.
  in.centres = {{2, {0.25f, 0.5f}}, {10, {1.0f, 0.0f}}};
  ASSERT_TRUE(cut_arguments(in).ok());
  EXPECT_TRUE(diag.contains(
      "[cut/centering] src=1920x1080 out=1080x1920 n_scenes=0 overrides={2: [0.25, 0.5], 10: "
      "[1.0, 0.0]}"));
  EXPECT_TRUE(diag.contains("[cut/centering]   scene[0] t=0.000s cx=0.500"));
  EXPECT_TRUE(diag.contains("[cut/centering] crop_filter=Some(\"crop=608:1080:656:0\")"));
}

}  // namespace
}  // namespace tv::render
