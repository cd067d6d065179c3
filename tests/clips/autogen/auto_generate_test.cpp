// The automatic clip generation run against the local backend, the model's
// replies scripted: one scenario per outcome, the stages and last event each
// leaves, the length rule's edge and the counts of the summary row.

#include "clips/autogen/auto_generate.h"

#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "clips/autogen/clip_topics.h"
#include "clips/clip_record.h"
#include "clips/clips_fixture.h"
#include "clips/titles/clip_titles.h"
#include "media/import/import_ended.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using namespace clip_gen;

// Words "w0" … "w<n-1>", one a second, each 900 ms long.
Json numbered_words(int n) {
  // Word i runs from i * 1000 to i * 1000 + 900, so forty words end at 39 900 and the span w20 to
  // w31 covers 20 000 to 31 900. The tests below take their expected times from this rule.
  Json words = Json::array();
  for (int i = 0; i < n; ++i)
    words.push_back({{"w", "w" + std::to_string(i)}, {"s", i * 1000}, {"e", i * 1000 + 900}});
  return words;
}

// The text is left null, so the clips in these tests can only come from the timed words.
Json transcript_of(Json words) {
  return Json{{"text", nullptr}, {"words", std::move(words)}};
}

// The arguments are dumped to a string inside the reply, so they are JSON within JSON and have to
// be parsed a second time. A plain Json string passed in becomes a quoted string there, which the
// logging test uses as a reply that is no topics object.
std::string tool_reply(const Json& arguments) {
  return Json{{"choices",
               {{{"message",
                  {{"content", ""},
                   {"tool_calls", {{{"function", {{"arguments", arguments.dump()}}}}}}}}}}}}
      .dump();
}

// Starting from an explicit array makes an empty list come out as [] and not as null, so the
// no-topics case sends a reply that still fits the schema.
Json topics(std::vector<std::pair<std::string, std::string>> list) {
  Json out = Json::array();
  for (auto& [a, b] : list) out.push_back({{"first_words", a}, {"last_words", b}});
  return Json{{"topics", out}};
}

class AutoGenerate : public testing_support::WorkspaceTest {
 protected:
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
  }

  // The .mp4 holds only a few letters, so nothing here can rely on decoding it. The info is
  // written with its default import status, which is where the pending stages in the cases come
  // from; nullopt leaves the transcript file out altogether.
  fs::path add_video(const std::string& uuid, const std::optional<std::string>& transcript) {
    const fs::path video = *original_videos_dir() / uuid / (uuid + ".mp4");
    testsupport::write_text(video, "video");
    VideoInfo info;
    info.uuid = uuid;
    EXPECT_TRUE(write_video_info(video, info).ok());
    if (transcript) testsupport::write_text(transcript_json_path(video), *transcript);
    return video;
  }

  // The generation has returned before the channel is drained, so taking what is there without
  // waiting collects the run's events in the order they were sent.
  std::vector<ClipGenEvent> run(const fs::path& video) {
    auto events = base::make_sender_channel<ClipGenEvent>();
    auto_generate_clips(video, ClipGenReporter(std::move(events.sender)));
    std::vector<ClipGenEvent> out;
    while (auto e = events.receiver->try_recv()) out.push_back(*e);
    return out;
  }

  void script_chat(int status, const std::string& body, int times = 1) {
    backend_.script("POST", "/api/llm/chat", {status, body, 0, false, times});
  }
  std::size_t chat_calls() { return backend_.requests_to("/api/llm/chat").size(); }

  backend_test::LocalBackend backend_;
  testing_support::FailingFfmpeg ffmpeg_;
};

StepStatus pending() { return StepStatus::pending(); }
StepStatus done() { return StepStatus::done(); }
StepStatus skipped(const char* why) { return StepStatus::skipped(why); }

TEST_F(AutoGenerate, EachOutcomeLeavesItsStagesAndLastEvent) {
  const std::string words20 = transcript_of(numbered_words(20)).dump();
  struct Case {
    const char* name;
    std::optional<std::string> transcript;
    std::vector<std::pair<int, std::string>> chat;  // scripted replies, in order
    bool has_clip = false;
    StepStatus clips, titles;
    // Filled in for every case, because the checks below dereference it without asking.
    std::optional<ClipGenEvent> last;
    // Clips found on disk after the run, counting one made beforehand: the first case expects 1
    // although its run creates none.
    std::size_t created;
  } cases[] = {
      {"clips exist already", words20, {}, true, done(), pending(), Failed{"already generated"}, 1},
      {"transcript missing", std::nullopt, {}, false, pending(), pending(),
       Failed{"transcript missing"}, 0},
      {"transcript not JSON", "{\"words\": [", {}, false, pending(), pending(),
       Failed{"transcript unreadable"}, 0},
      {"only long keys: no words", transcript_of({{{"text", "hi"}, {"start", 0}, {"end", 9000}}}).dump(),
       {}, false, skipped("no spoken words"), skipped("no spoken words"), ClipsDone{0}, 0},
      {"model call failed: its reason shown in words", words20,
       {{502, R"({"error":"the model server did not answer: the connection was refused"})"}}, false,
       pending(), pending(), Failed{"the model server did not answer: the connection was refused"}, 0},
      {"reply off the schema", words20,
       {{200, tool_reply({{"topics", {{{"first_words", "w0 w1"}}}}})}}, false, pending(),
       pending(), Failed{kTopicsUnreadable}, 0},
      {"no topics: finished, saying why", words20, {{200, tool_reply(topics({}))}}, false,
       skipped(kNoPassage), skipped("no clips to title"), ClipsDone{0, kNoPassage}, 0},
      {"every topic misses: finished, saying why", words20,
       {{200, tool_reply(topics({{"nothing like", "the words"}, {"w3", "w9"}}))}}, false,
       skipped(kNothingMatched), skipped("no clips to title"), ClipsDone{0, kNothingMatched}, 0},
      {"clips made and titled", words20, {{200, tool_reply(topics({{"w0 w1", "w8 w9"}}))}}, false,
       done(), done(), ClipsDone{1}, 1},
      {"a title missing", words20,
       {{200, tool_reply(topics({{"w0 w1", "w8 w9"}})), }, {500, "down"}}, false, done(),
       pending(), ClipsDone{1}, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    backend_.reset();
    const std::string uuid = "video-" + std::to_string(n++);
    const fs::path video = add_video(uuid, c.transcript);
    if (c.has_clip) {
      // The clip covers words 0 and 1, and word 1 ends at 1000 + 900, hence the end of 1900.
      ASSERT_TRUE(create_clip(video, uuid, 0, 1, 0, 1900, "w0 w1").ok());
    }
    // The first reply answers the request for topics and the second the request for a title. The
    // case that succeeds scripts only the first, so its title comes from the backend's own answer.
    for (const auto& [status, body] : c.chat) script_chat(status, body);
    const auto calls_before = chat_calls();
    const auto events = run(video);
    const ImportStatus st = read_video_info(video)->import_status;
    EXPECT_EQ(st.clips, c.clips) << c.name;
    EXPECT_EQ(st.clip_titles, c.titles) << c.name;
    ASSERT_FALSE(events.empty()) << c.name;
    EXPECT_EQ(events.back(), *c.last) << c.name;
    EXPECT_EQ(list_clips(uuid).size(), c.created) << c.name;
    // A failure that leaves a stage pending ends the import, with the reason
    // the row shows; the next run starts it afresh.
    std::optional<std::string> ended;
    // Existing clips also end in Failed, but nothing went wrong with that import, so has_clip
    // keeps it out of both rules. A missing title is the opposite: its last event is ClipsDone,
    // yet the titles stay pending and the import ends with a reason. Cases whose stages are
    // skipped expect none.
    if (const auto* f = std::get_if<Failed>(&*c.last); f && !c.has_clip) ended = f->message;
    if (c.clips == done() && c.titles == pending() && !c.has_clip) ended = kClipTitlesMissing;
    EXPECT_EQ(import_ended_reason(video), ended) << c.name;
    // A case without a scripted reply must be settled by the existing clips or the transcript
    // alone, before the model is asked.
    if (c.chat.empty()) {
      EXPECT_EQ(chat_calls(), calls_before) << c.name << ": no model call";
    }
  }
}

TEST_F(AutoGenerate, AnUnparseableReplyIsLoggedByItsFirstFourHundredCharacters) {
  const std::string reply = std::string(400, 'a') + std::string(600, 'b');
  script_chat(200, tool_reply(Json(reply)));
  testsupport::DiagCapture diag;
  const TopicsOutcome outcome = request_clip_topics("some words", 2);
  EXPECT_EQ(outcome.kind, TopicsOutcome::Kind::Unparseable);
  std::string line;
  for (const auto& l : diag.lines())
    if (l.find("parse topics JSON err") != std::string::npos) line = l;
  // The logged text is the dumped JSON string, whose opening quote is the first of the four
  // hundred characters; that leaves room for 399 of the 400 letters a.
  EXPECT_NE(line.find("| raw: \"" + std::string(399, 'a')), std::string::npos) << line;
  // The search starts at the raw mark, so a b earlier in the message does not count. Without the
  // mark this check would pass by itself, which is why the one above has to find it first.
  EXPECT_EQ(line.find('b', line.find("| raw: ")), std::string::npos) << line;
}

TEST_F(AutoGenerate, APathWithoutAFileNameDoesNothing) {
  testsupport::DiagCapture diag;
  // Appending an empty path leaves a trailing separator, so the file name is empty and there is no
  // uuid to work with. Not even a start event is sent.
  EXPECT_TRUE(run(*original_videos_dir() / "").empty());
  EXPECT_TRUE(diag.contains("couldn't derive video uuid"));
}

TEST_F(AutoGenerate, FiveTopicsTwoMissOneTooShort) {
  const fs::path video = add_video("five", transcript_of(numbered_words(40)).dump());
  // Traced through: w0 to w9 lasts 9900 ms and is kept, the second and fourth topics open with
  // words that are not in the transcript, w10 to w12 lasts 2900 ms and is too short, and w20 to
  // w31 lasts 11 900 ms and is kept. That gives 2 created, 1 dropped and 2 misses.
  script_chat(200, tool_reply(topics({{"w0 w1 w2", "w8 w9"},
                                      {"zz yy", "xx ww"},
                                      {"w10 w11", "w11 w12"},
                                      {"qq rr", "w30 w31"},
                                      {"w20 w21", "w30 w31"}})));
  const auto events = run(video);
  std::vector<ClipGenEvent> expected = {ClipsStarted{}};
  // Clip progress counts topics handled, whether or not they yield a clip, so it reaches 5 of 5;
  // title progress counts only the two clips that were made.
  for (std::uint64_t i = 0; i <= 5; ++i) expected.push_back(ClipsProgress{i, 5});
  for (std::uint64_t i = 0; i <= 2; ++i) expected.push_back(TitlesProgress{i, 2});
  expected.push_back(ClipsDone{2});
  EXPECT_EQ(events, expected);

  const auto rows = parse_log_rows(testsupport::read_text(*local_log_path("logs.json"))).rows;
  const Json* summary = nullptr;
  for (const auto& row : rows)
    if (row.value("kind", "") == "clip_autogen") summary = &row;
  ASSERT_TRUE(summary);
  EXPECT_EQ((*summary)["created"], 2);
  EXPECT_EQ((*summary)["dropped"], 1);
  EXPECT_EQ((*summary)["snap_misses"], 2);
  // The target is what the model was asked for at this length, the lower bound of two. It does not
  // limit the reply: all five topics were tried.
  EXPECT_EQ((*summary)["target_clips"], 2);
  EXPECT_EQ((*summary)["duration_ms"], 39'900);
  const Json& entries = (*summary)["clips"];
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1], (Json{{"first_words", "zz yy"}, {"last_words", "xx ww"}, {"snapped", false},
                              {"reason", "anchor match below threshold"}}));
  // The dropped span is still logged as snapped.
  EXPECT_EQ(entries[2], (Json{{"first_words", "w10 w11"}, {"last_words", "w11 w12"},
                              {"snapped", true}, {"start_word", 10}, {"end_word", 12},
                              {"start_ms", 10'000}, {"end_ms", 12'900}}));
  auto clips = list_clips("five");
  ASSERT_EQ(clips.size(), 2u);
  // Sorted by first word so that the checks below do not depend on the order in which the clips
  // are listed.
  std::sort(clips.begin(), clips.end(), [](auto& a, auto& b) { return a.start_word < b.start_word; });
  EXPECT_EQ(clips[0].start_word, 0u);
  EXPECT_EQ(clips[0].end_word, 9u);
  EXPECT_EQ(clips[0].text, "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9");
  EXPECT_EQ(clips[1].start_ms, 20'000);
  EXPECT_EQ(clips[1].end_ms, 31'900);  // the last found word of "w30 w31"
}

TEST_F(AutoGenerate, FourSecondsMakeAClipOneMillisecondLessDoesNot) {
  const std::pair<std::int64_t, std::size_t> cases[] = {{4000, 1}, {3999, 0}};
  for (auto [end_ms, clips] : cases) {
    Json words = numbered_words(6);
    // The clip starts with w0 at 0 and ends with w4, so its length is exactly end_ms. Word 4
    // itself starts at 4000, which leaves it no length at all; only the span as a whole is
    // measured.
    words[4]["e"] = end_ms;
    const std::string uuid = "edge-" + std::to_string(end_ms);
    const fs::path video = add_video(uuid, transcript_of(words).dump());
    script_chat(200, tool_reply(topics({{"w0 w1", "w3 w4"}})));
    run(video);
    EXPECT_EQ(list_clips(uuid).size(), clips) << end_ms;
  }
}

TEST_F(AutoGenerate, AFailedCreationIsNotCounted) {
  const fs::path video = add_video("blocked", transcript_of(numbered_words(20)).dump());
  // The video's clip folder cannot be made: a file sits where it would go.
  testsupport::write_text(*clips_dir() / "blocked", "in the way");
  // The passage is found and lasts 9900 ms, so saving the clip is the only step left that can
  // fail.
  script_chat(200, tool_reply(topics({{"w0 w1", "w8 w9"}})));
  testsupport::DiagCapture diag;
  const auto events = run(video);
  EXPECT_TRUE(diag.contains("[clip-autogen] create_clip err:"));
  EXPECT_TRUE(diag.contains("[clip-autogen] 0 clips created, 0 dropped, 0 snap-miss for blocked"));
  // The run still closes with ClipsDone, carrying the reason, and the log line above counts the
  // lost clip neither as dropped nor as a miss.
  EXPECT_EQ(events.back(), ClipGenEvent(ClipsDone{0, kClipsNotSaved}));
  EXPECT_EQ(read_video_info(video)->import_status.clip_titles, skipped("no clips to title"));
}

}  // namespace
}  // namespace tv
