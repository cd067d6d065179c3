/*
 * These tests run the support helpers against real child processes and the real process
 * environment. The fake-tool and media tests start programs by name through run_fake_ok, so the
 * PATH that FakeTools sets up decides which program runs, and the recorded calls are read back
 * afterwards. HOME, PATH and the diagnostic sink are state shared by the whole process, so several
 * tests put a helper in an inner block and check after it that the old value is back.
 */
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/log.h"
#include "base/process.h"

namespace testsupport {
namespace {

// Copies the value, because a later change to the environment may invalidate the pointer getenv
// returned. An unset variable gives nullopt, which stays distinct from one set to an empty string.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Only a run that gives no result counts as a failure here. A non-zero exit is still ok, so
// callers check exit_code themselves. After a failure the caller goes on with a default RunResult.
base::RunResult run_fake_ok(std::vector<std::string> argv, std::optional<std::string> in = {}) {
  base::RunOptions opts;
  opts.argv = std::move(argv);
  opts.stdin_data = std::move(in);
  auto r = base::run(opts);
  EXPECT_TRUE(r.ok()) << r.error().chain();
  return r ? *r : base::RunResult{};
}

TEST(TempHome, SetsHomeForItsLifetime) {
  auto before = env("HOME");
  // Declared outside the block so the path can still be checked once the TempHome is gone.
  fs::path dir;
  {
    TempHome home;
    dir = home.path();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(env("HOME"), dir.string());
    write_text(dir / "a" / "b.txt", "x");
    EXPECT_EQ(read_text(dir / "a" / "b.txt"), "x");
  }
  EXPECT_EQ(env("HOME"), before);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(FakeTools, RecordsArgvAndStdinByteForByte) {
  FakeTools tools;
  tools.add("tv-fake");
  std::string odd_arg = "two words\nsecond line 'quoted' \"too\" $HOME \\";
  // The explicit length keeps the bytes after the NUL: 3 + 1 + 3 + 1 = 8. Without it the string
  // would end at "bin".
  std::string input("bin\0ary\xff", 8);
  run_fake_ok({"tv-fake", "-x", "", odd_arg}, input);
  run_fake_ok({"tv-fake"});

  auto calls = tools.calls("tv-fake");
  ASSERT_EQ(calls.size(), 2u);
  // The program name is not part of the recorded argv, and the empty argument keeps its place.
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"-x", "", odd_arg}));
  EXPECT_EQ(calls[0].stdin_data, input);
  EXPECT_TRUE(calls[1].argv.empty());
  EXPECT_EQ(calls[1].stdin_data, "");
  EXPECT_TRUE(tools.calls("tv-never-added").empty());
}

TEST(FakeTools, RepliesInOrderAndRepeatsTheLast) {
  FakeTools tools;
  // Each reply is stdout, stderr and exit code. Two replies for three runs make the third run
  // repeat the second reply.
  tools.add("tv-fake", {{"first\n", "", 0}, {"second", "warn\xff\n", 3}});
  struct Expected {
    std::string out, err;
    int code;
  };
  const Expected expected[] = {
      {"first\n", "", 0}, {"second", "warn\xff\n", 3}, {"second", "warn\xff\n", 3}};
  for (const auto& e : expected) {
    auto r = run_fake_ok({"tv-fake"});
    EXPECT_EQ(r.out, e.out);
    EXPECT_EQ(r.err, e.err);
    EXPECT_EQ(r.exit_code, e.code);
  }
  EXPECT_EQ(tools.calls("tv-fake").size(), 3u);
}

TEST(FakeTools, AddReplacesAFakeAndStartsItsLogAfresh) {
  FakeTools tools;
  tools.add("tv-fake", {{"old", "", 0}});
  run_fake_ok({"tv-fake"});
  tools.add("tv-fake", {{"new", "", 1}});
  auto r = run_fake_ok({"tv-fake", "again"});
  EXPECT_EQ(r.out, "new");
  auto calls = tools.calls("tv-fake");
  // Two runs happened, but only the one after the second add is in the log.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, std::vector<std::string>{"again"});
}

TEST(FakeTools, ScriptFakesSeeTheirArgumentsAndAreRecorded) {
  TempDir dir;
  FakeTools tools;
  // printf '%s' writes no newline, so the file can be compared exactly with "payload".
  tools.add_script("tv-writer", "printf '%s' \"$2\" > \"$1\"; exit 7");
  auto r = run_fake_ok({"tv-writer", (dir.path() / "out.txt").string(), "payload"});
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(read_text(dir.path() / "out.txt"), "payload");
  ASSERT_EQ(tools.calls("tv-writer").size(), 1u);
  EXPECT_EQ(tools.calls("tv-writer")[0].argv.size(), 2u);
}

TEST(FakeTools, ComeFirstOnPathWhileAlive) {
  auto before = env("PATH");
  {
    FakeTools tools;
    // A real ls normally exists too, so this shows precedence on PATH and not just presence.
    tools.add("ls", {{"fake ls", "", 0}});
    EXPECT_EQ(base::find_program("ls"), tools.path_of("ls").string());
    EXPECT_EQ(run_fake_ok({"ls"}).out, "fake ls");
  }
  EXPECT_EQ(env("PATH"), before);
}

TEST(DiagCapture, CollectsLinesAndRestoresThePreviousSink) {
  DiagCapture outer;
  {
    DiagCapture inner;
    base::diag("render", "cut failed: {}", 3);
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"[render] cut failed: 3"});
    EXPECT_TRUE(inner.contains("cut failed"));
    EXPECT_FALSE(inner.contains("merge"));
  }
  base::diag("sync", "after");
  // Exact equality proves two things: the outer capture receives lines again, and the line sent to
  // the inner one never reached it.
  EXPECT_EQ(outer.lines(), std::vector<std::string>{"[sync] after"});
}

// The media makers are checked with ffprobe: later tests rely on the sizes
// and streams they ask for.
std::string probe(const fs::path& file, const std::string& entries) {
  // Only ffmpeg is faked in the media test, so ffprobe is still found further along PATH. The
  // chosen output format prints bare key=value lines.
  auto r = run_fake_ok({"ffprobe", "-v", "error", "-show_entries", entries, "-of",
                        "default=noprint_wrappers=1", file.string()});
  EXPECT_TRUE(r.success()) << r.err;
  return r.out;
}

TEST(Media, MakesVideoImageAndAudioWithTheRealFfmpeg) {
  TempDir dir;
  FakeTools tools;
  tools.add("ffmpeg", {{"", "fake ffmpeg", 1}});  // a fake ffmpeg must not be used

  auto video = make_test_video(dir.path() / "nested" / "v.mp4",
                               {.width = 160, .height = 90, .seconds = 1.0, .fps = 10});
  auto stream_info = probe(video, "stream=codec_type,width,height");
  // A substring search, since the output also holds the lines of the audio stream.
  EXPECT_NE(stream_info.find("width=160\nheight=90"), std::string::npos) << stream_info;
  EXPECT_NE(stream_info.find("codec_type=audio"), std::string::npos) << stream_info;

  auto silent = make_test_video(dir.path() / "silent.mp4", {.seconds = 0.5, .audio = false});
  // Comparing the whole output rules out a second stream.
  EXPECT_EQ(probe(silent, "stream=codec_type"), "codec_type=video\n");

  auto image = make_test_image(dir.path() / "i.png", 64, 48);
  EXPECT_EQ(probe(image, "stream=codec_name,width,height"),
            "codec_name=png\nwidth=64\nheight=48\n");

  auto audio = make_test_audio(dir.path() / "a.wav", 0.5);
  EXPECT_EQ(probe(audio, "stream=codec_type"), "codec_type=audio\n");
  // An empty log shows that none of the makers went through the fake on PATH.
  EXPECT_TRUE(tools.calls("ffmpeg").empty());
}

}  // namespace
}  // namespace testsupport
