// The transcription thread of an import on the real local backend with
// spoken audio: extraction, upload, recognition, polling, the transcript
// file, the title and the automatic clips; and the language question for a
// video the service cannot place.

#include "clips/autogen/import_jobs.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/fs.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "clips/clips_fixture.h"
#include "media/import/import_ended.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "media/jobs.h"
#include "media/lang_prompt/language_question.h"
#include "media/media_fixtures.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/transcribe/audio_extract.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// Made once per build: speech after a second of silence, and silence.
struct SharedMedia {
  fs::path speech = media_fixtures::path("speech.mp4");
  fs::path silence = media_fixtures::path("silence.mp4");
  // The words spoken in the speech video, against which the recognised ones are compared.
  std::string spoken = testsupport::read_text(media_fixtures::path("speech.txt"));
};
const SharedMedia& media() {
  static SharedMedia m;
  return m;
}

// The interface's side of the language question, installed once for the
// process: each question takes the next scripted answer (nothing when none
// is left) and is recorded.
struct Answers {
  // Guards the fields below, which the handler may touch while a job is running.
  std::mutex mu;
  std::deque<std::optional<std::string>> next;
  std::vector<std::string> asked;
  // Called with mu held, so it must not lock mu itself or the question would hang.
  std::function<void()> while_asked;  // runs before the answer is given
};
Answers& answers() {
  // Never deleted, so the pointer the handler keeps stays valid until the process ends.
  static Answers* a = new Answers;
  return *a;
}

// Questions reach `answers()` while the returned token lives; each test holds
// its own, so a test elsewhere in the same process can install its own after.
std::shared_ptr<const void> answer_questions() {
  // The number means nothing; only the lifetime of the pointer counts.
  auto alive = std::make_shared<int>(0);
  Answers* state = &answers();
  auto answer_one = [state](LanguageRequest request) {
    std::optional<std::string> answer;
    {
      std::lock_guard lock(state->mu);
      state->asked.push_back(request.display_name);
      if (state->while_asked) state->while_asked();
      // With an empty queue the answer stays nullopt, which is how a test plays a user who gives
      // none.
      if (!state->next.empty()) {
        answer = state->next.front();
        state->next.pop_front();
      }
    }
    // The reply is sent in either case, after the lock is released, so the asking job is never
    // left waiting and can go on while the next question takes the lock.
    request.reply.send(answer);
    return true;
  };
  EXPECT_TRUE(install_language_requests(base::Sender<LanguageRequest>(answer_one), alive))
      << "another handler of language questions is still installed";
  return alive;
}

// The poll's three-second waits pass at once on this clock.
class QuickClock final : public base::Clock {
 public:
  std::int64_t now_unix_ms() override { return base::SystemClock().now_unix_ms() + skipped_; }
  std::int64_t mono_ms() override { return base::SystemClock().mono_ms() + skipped_; }
  // A wait of 3000 ms takes 20 real ms and then moves both readings on by 3000, so time limits
  // measured on this clock still run out as they should. The short real sleep keeps a polling loop
  // from spinning while the backend recognises.
  void sleep_ms(std::int64_t ms) override {
    base::SystemClock().sleep_ms(20);
    skipped_ += ms;
  }

 private:
  // Atomic because a wait on one thread may move the time while another reads it.
  std::atomic<std::int64_t> skipped_{0};
};

class TranscriptionJob : public testing_support::WorkspaceTest {
 protected:
  void SetUp() override {
    base::set_clock(&clock_);
    backend_test::sign_in_this_device(backend_);
    answering_ = answer_questions();
    // The answers are shared by the whole process, so what an earlier test left queued or recorded
    // has to go before this one starts.
    std::lock_guard lock(answers().mu);
    answers().next.clear();
    answers().asked.clear();
    answers().while_asked = nullptr;
  }
  void TearDown() override {
    // The clock is a member of the fixture and is destroyed with it, so the global pointer to it
    // must be cleared first.
    base::set_clock(nullptr);
    {
      std::lock_guard lock(answers().mu);
      // The hook may hold copies or references from the finished test.
      answers().while_asked = nullptr;
    }
    // Giving up the token lets the next test install its own handler; answer_questions fails while
    // an older one is still in place.
    answering_.reset();
  }
  std::shared_ptr<const void> answering_;

  // The uuid is always the same, so a second call in one test needs the old folder removed first:
  // copy_file refuses an existing target. Scenes and faces are marked done, which leaves only the
  // stages that depend on the transcript. Without a language the job has to detect it or ask.
  fs::path add_video(const fs::path& source, std::optional<std::string> language = {}) {
    const fs::path video = *original_videos_dir() / testing_support::kVideo /
                           (std::string(testing_support::kVideo) + ".mp4");
    fs::create_directories(video.parent_path());
    fs::copy_file(source, video);
    VideoInfo info;
    info.uuid = testing_support::kVideo;
    // The name the language question shows to the user, in place of the uuid.
    info.original_filename = "garden talk.mp4";
    info.language = std::move(language);
    info.import_status.scenes = StepStatus::done();
    info.import_status.faces = StepStatus::done();
    EXPECT_TRUE(write_video_info(video, info).ok());
    return video;
  }

  struct Outcome {
    std::vector<double> fractions;
    std::vector<ClipGenEvent> events;
  };
  // The job runs on the calling thread and has finished when the call returns, so both channels
  // can be emptied without waiting.
  Outcome run(const fs::path& video) {
    auto fractions = base::make_sender_channel<double>();
    auto events = base::make_sender_channel<ClipGenEvent>();
    transcribe_resumed_import(video, std::move(fractions.sender), std::move(events.sender));
    Outcome out;
    while (auto f = fractions.receiver->try_recv()) out.fractions.push_back(*f);
    while (auto e = events.receiver->try_recv()) out.events.push_back(*e);
    return out;
  }

  ImportStatus stages(const fs::path& video) { return read_video_info(video)->import_status; }

  QuickClock clock_;
  backend_test::LocalBackend backend_;
};

TEST_F(TranscriptionJob, SpokenAudioBecomesATranscriptATitleAndSubtitledClips) {
  const fs::path video = add_video(media().speech);
  const Outcome out = run(video);

  // Progress in the order of the steps, the poll's share in between.
  ASSERT_GE(out.fractions.size(), 7u);
  // These five are fixed steps up to the start of the recognition. How many polls follow depends
  // on its speed, so the rest is checked only from the end: 0.92, then 1.0, and never a step back.
  EXPECT_EQ(std::vector<double>(out.fractions.begin(), out.fractions.begin() + 5),
            (std::vector<double>{0.02, 0.15, 0.22, 0.3, 0.4}));
  EXPECT_EQ(out.fractions[out.fractions.size() - 2], 0.92);
  EXPECT_EQ(out.fractions.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(out.fractions.begin(), out.fractions.end()));

  const std::string text = testsupport::read_text(transcript_json_path(video));
  const Json transcript = *base::json::parse(text);
  std::vector<std::string> keys;
  for (auto it = transcript.begin(); it != transcript.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"audio_duration", "language", "paragraphs", "text",
                                            "transcript_id", "words"}));
  // Sorted keys as written, pretty with two spaces, no final newline.
  EXPECT_LT(text.find("\"audio_duration\""), text.find("\"language\""));
  EXPECT_EQ(text.rfind("{\n  \"audio_duration\"", 0), 0u);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(transcript["language"], "en");
  const Json& words = transcript["words"];
  ASSERT_FALSE(words.empty());
  std::vector<std::string> heard;
  // Below any valid start, so a first word at 0 passes. Equal starts are allowed; only going back
  // is not.
  std::int64_t previous = -1;
  for (const auto& w : words) {
    std::vector<std::string> word_keys;
    for (auto it = w.begin(); it != w.end(); ++it) word_keys.push_back(it.key());
    EXPECT_EQ(word_keys, (std::vector<std::string>{"e", "s", "sp", "w"}));
    heard.push_back(w["w"]);
    EXPECT_GE(w["s"].get<std::int64_t>(), previous);
    previous = w["s"];
  }
  const auto spoken = testsupport::split_words(media().spoken);
  // Recognition is not exact, so half of the spoken words, heard in order, are enough: of 21
  // spoken words 11 must be found. Doubling the count avoids rounding the half down.
  EXPECT_GE(testsupport::words_heard_in_order(spoken, heard) * 2, spoken.size())
      << transcript["text"];
  EXPECT_GE(words[0]["s"].get<std::int64_t>(), 900);  // after the leading second of silence
  // The conversion to whole milliseconds cuts off the fraction, so one millisecond is allowed for
  // it.
  EXPECT_LE(words.back()["e"].get<std::int64_t>(),
            static_cast<std::int64_t>(transcript["audio_duration"].get<double>() * 1000) + 1);
  EXPECT_FALSE(transcript["paragraphs"].empty());

  // The extracted sound is only needed until the transcript is written.
  EXPECT_FALSE(fs::exists(transcription_audio_path(video)));
  const ImportStatus st = stages(video);
  EXPECT_EQ(st.transcribing, StepStatus::done());
  EXPECT_EQ(st.clips, StepStatus::done());
  EXPECT_EQ(st.clip_titles, StepStatus::done());
  // The video was added without a language, so this value was detected and stored by the job.
  EXPECT_EQ(read_video_info(video)->language, "en");
  const auto title = read_video_info(video)->title;
  ASSERT_TRUE(title && !title->empty());

  const auto rows = parse_log_rows(testsupport::read_text(*local_log_path("logs.json"))).rows;
  // The title and the clip generation each leave a row in the same log; finding both shows that
  // the two steps ran after the transcription.
  bool title_logged = false, autogen_logged = false;
  for (const auto& row : rows) {
    title_logged |= row.value("prompt", "") == "video_title";
    autogen_logged |= row.value("kind", "") == "clip_autogen";
  }
  EXPECT_TRUE(title_logged);
  EXPECT_TRUE(autogen_logged);

  // Each clip's subtitles are transcript words inside the clip's window.
  const auto clips = list_clips(testing_support::kVideo);
  ASSERT_FALSE(clips.empty());
  for (const auto& clip : clips) {
    EXPECT_TRUE(clip.title.has_value());
    EXPECT_GE(clip.end_ms - clip.start_ms, 4000);
    auto subs = read_subtitles_file(testing_support::kVideo, clip.uuid, std::nullopt);
    ASSERT_TRUE(subs.has_value());
    // Counts the words seen, because a subtitle file without words would pass each check in the
    // loops.
    std::size_t n = 0;
    for (const auto& line : subs->lines) {
      for (const auto& w : line.words) {
        ++n;
        EXPECT_GE(static_cast<std::int64_t>(w.start_ms), clip.start_ms);
        EXPECT_LE(static_cast<std::int64_t>(w.end_ms), clip.end_ms);
        EXPECT_NE(std::find(heard.begin(), heard.end(), w.text), heard.end()) << w.text;
      }
    }
    EXPECT_GT(n, 0u);
  }
  ASSERT_FALSE(out.events.empty());
  EXPECT_EQ(out.events.front(), ClipGenEvent(clip_gen::ClipsStarted{}));
  // The number in the last event must agree with the clips found on disk.
  EXPECT_EQ(out.events.back(), ClipGenEvent(clip_gen::ClipsDone{clips.size()}));

  // The uploaded object went: its key is refused now.
  EXPECT_EQ(backend_.requests_to("/api/transcribe/cleanup").size(), 1u);
}

TEST_F(TranscriptionJob, SilenceAsksTheUserAndNoneWritesTheNoSpeechTranscript) {
  const fs::path video = add_video(media().silence);
  // The answer "none" says that nobody speaks, and the job then writes a fixed transcript without
  // starting a second recognition.
  answers().next.push_back("none");
  const Outcome out = run(video);
  EXPECT_EQ(answers().asked, std::vector<std::string>{"garden talk.mp4"});
  EXPECT_EQ(testsupport::read_text(transcript_json_path(video)), kNoSpeechTranscript);
  const ImportStatus st = stages(video);
  EXPECT_EQ(st.transcribing, StepStatus::done());
  EXPECT_EQ(st.clips, StepStatus::skipped("no spoken words"));
  EXPECT_EQ(st.clip_titles, StepStatus::skipped("no spoken words"));
  // The local audio and the uploaded object stay.
  EXPECT_TRUE(fs::exists(transcription_audio_path(video)));
  EXPECT_TRUE(backend_.requests_to("/api/transcribe/cleanup").empty());
  EXPECT_FALSE(read_video_info(video)->title);
}

// No sound stream at all: nothing to upload or ask, and the video finishes
// its import without the stages that need words.
TEST_F(TranscriptionJob, AVideoWithoutSoundSkipsEveryStageNeedingWords) {
  const fs::path video = add_video(media_fixtures::path("cuts.mp4"));
  const Outcome out = run(video);
  EXPECT_TRUE(answers().asked.empty());
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(fs::exists(transcript_json_path(video)));
  EXPECT_TRUE(backend_.requests_to("/api/transcribe/sign-upload").empty());
  // One reason is used for all three stages, so each of them is finished without having run.
  const StepStatus skipped = StepStatus::skipped(std::string(kNoSoundReason));
  const ImportStatus st = stages(video);
  EXPECT_EQ(st.transcribing, skipped);
  EXPECT_EQ(st.clips, skipped);
  EXPECT_EQ(st.clip_titles, skipped);
  // Nothing is left pending, so there is no work for a later launch to take up.
  EXPECT_FALSE(st.any_pending());
  // A missing sound stream is a property of the video, not a failed attempt, so nothing is counted
  // against it.
  EXPECT_FALSE(stage_failure(video));
}

// Sound that cannot be extracted is the file's fault: counted, so that the
// launch gives up on it; a cancelled extraction is not.
TEST_F(TranscriptionJob, AFailedExtractionIsCountedAgainstTheFile) {
  const fs::path video = add_video(media().speech);
  testsupport::FakeTools tools;
  tools.add_script("ffmpeg", "exit 1");
  // Points the extraction at the script that always fails, for the rest of this test.
  media_fixtures::ScopedEnv ffmpeg("TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string());
  run(video);
  // The second failure brings the count to 2, at which gave_up answers true. The stage itself
  // stays pending.
  run(video);
  const auto failure = stage_failure(video);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->stage, ImportStage::Transcribing);
  EXPECT_EQ(failure->count, 2);
  EXPECT_TRUE(gave_up(failure));
  EXPECT_TRUE(stages(video).transcribing.is_pending());

  // The flag is set before the steps begin, and the failing ffmpeg is still in place. The steps
  // end in an error here too, but the count must stay at 2.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  EXPECT_FALSE(run_transcription_steps(video, nullptr, cancel).ok());
  EXPECT_EQ(stage_failure(video)->count, 2);
}

// A transcription that fails ends the import with the reason in words, on
// both the new import's thread and the resumed one's, and the next run of it
// starts afresh; a title that fails is noted beside it, so the row says so.
TEST_F(TranscriptionJob, AFailureEndsTheImportSayingWhyInWords) {
  const fs::path video = add_video(media().speech);
  // The body is a page and not JSON, so it holds no reason to show and a general sentence takes
  // its place. The 503 further down carries an error field, whose text is shown as it is.
  backend_.script("POST", "/api/transcribe/start",
                  {.status = 502, .body = "<html><body>Bad Gateway</body></html>", .content_type = "text/html"});
  run(video);
  EXPECT_EQ(ended_steps(video).transcribing, "the server did not answer");
  EXPECT_EQ(import_ended_reason(video), "the server did not answer");
  EXPECT_TRUE(stages(video).transcribing.is_pending());

  backend_.script("POST", "/api/transcribe/start", {.status = 503, .body = R"({"error":"speech queue full"})"});
  auto progress = base::make_sender_channel<TranscribeProgress>();
  auto events = base::make_sender_channel<VideoClipGenEvent>();
  // The same failure by the other way in: a new import reports through its own channels but has to
  // leave the same kind of note, and the new reason replaces the one from the first run.
  transcribe_new_import(video, std::move(progress.sender), ClipGenReporter(video, std::move(events.sender)));
  EXPECT_EQ(ended_steps(video).transcribing, "speech queue full");

  // The title: noted beside the transcription's, cleared by a new attempt.
  testsupport::write_text(transcript_json_path(video), R"({"text":"Beans grow fast","words":[]})");
  backend_.script("POST", "/api/llm/chat",
                  {.status = 502, .body = R"({"error":"the model server did not answer: refused"})"});
  title_video(video);
  EXPECT_EQ(ended_steps(video).video_title, "the model server did not answer: refused");
  EXPECT_EQ(ended_steps(video).transcribing, "speech queue full");
  // The scripted failure was used up by the first call, so this one gets the backend's own answer
  // and clears the title's note.
  title_video(video);
  EXPECT_EQ(ended_steps(video).video_title, std::nullopt);
  forget_import_ended(video);
}

// The backend would otherwise recognise on, on every core, audio nobody waits
// for, and keep the upload.
TEST_F(TranscriptionJob, AnImportCancelledWhileItWaitsRemovesItsUpload) {
  const fs::path video = add_video(media().speech);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  int polling = 0;
  // 0.4 is reported once before the job starts, then by every poll that
  // finds it unfinished: the second is the first poll.
  const ProgressReporter report = [&](double f) {
    // The counter moves only for fractions from 0.4 on, since the right side is not evaluated for
    // smaller ones. Setting the flag inside the report cancels the job between a poll and the next
    // wait.
    if (f >= 0.4 && ++polling == 2) *cancel = true;
  };
  auto done = run_transcription_steps(video, report, cancel);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().chain(), "transcription cancelled");
  const auto cleanups = backend_.requests_to("/api/transcribe/cleanup");
  // The job ends in an error, yet the uploaded object is removed exactly once.
  ASSERT_EQ(cleanups.size(), 1u);
  const auto uploads = backend_.requests_to("/api/transcribe/sign-upload");
  EXPECT_EQ(uploads.size(), 1u);
  EXPECT_FALSE(fs::exists(transcript_json_path(video)));
}

TEST_F(TranscriptionJob, AnAnswerIsSavedNormalisedAndSentAsGiven) {
  const fs::path video = add_video(media().silence);
  // Upper case with a region, so the two uses can be told apart: the video info keeps "en", while
  // the service receives "EN-US" unchanged.
  answers().next.push_back("EN-US");
  run(video);
  EXPECT_EQ(read_video_info(video)->language, "en");
  auto starts = backend_.requests_to("/api/transcribe/start");
  // The first start goes out without a known language and fails to place the silence; the second
  // follows the answer and carries it.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(base::json::parse(starts[1].body)->at("language_code"), "EN-US");
  // An English answer for a silent video completes with no words.
  const Json transcript = *base::json::parse(testsupport::read_text(transcript_json_path(video)));
  // Unlike the answer "none", a language leads to a real recognition. It finds no words, and the
  // job then finishes as usual and removes the local audio.
  EXPECT_TRUE(transcript["words"].empty());
  EXPECT_EQ(stages(video).transcribing, StepStatus::done());
  EXPECT_FALSE(fs::exists(transcription_audio_path(video)));
}

TEST_F(TranscriptionJob, NoAnswerPausesTheJobAndAStoredLanguageIsNeverAsked) {
  struct Case {
    std::optional<std::string> language;
    std::string failure;
    std::size_t questions;
  } cases[] = {
      {std::nullopt,
       "failed: transcription paused: language not provided (will retry on next launch)", 1},
      {"fr", "failed: AssemblyAI transcription error: no speech model for language 'fr'", 0},
  };
  for (const auto& c : cases) {
    // Both cases use the same uuid, so the first video has to go before the next can be copied in.
    fs::remove_all(*original_videos_dir());
    {
      std::lock_guard lock(answers().mu);
      // Cleared for each case, since the number of questions is compared with that case alone.
      answers().asked.clear();
    }
    const fs::path video = add_video(media().silence, c.language);
    testsupport::DiagCapture diag;
    run(video);
    EXPECT_TRUE(diag.contains("[resume:transcribe] " + c.failure)) << c.failure;
    EXPECT_EQ(answers().asked.size(), c.questions);
    EXPECT_FALSE(fs::exists(transcript_json_path(video)));
    EXPECT_TRUE(stages(video).transcribing.is_pending());
    // The extracted audio is kept for the next launch.
    EXPECT_TRUE(fs::exists(transcription_audio_path(video)));
  }
}

TEST_F(TranscriptionJob, ADeletedVideoIsNotWrittenBackAndAnExistingTranscriptIsKept) {
  const fs::path video = add_video(media().silence);
  // Already transcribed: nothing goes to the backend.
  testsupport::write_text(transcript_json_path(video), std::string(kNoSpeechTranscript));
  run(video);
  EXPECT_EQ(stages(video).transcribing, StepStatus::done());
  EXPECT_TRUE(backend_.requests_to("/api/transcribe/sign-upload").empty());

  // A video whose folder was removed before the job wrote anything.
  fs::remove(*video_info_path(video));
  fs::remove_all(transcript_json_path(video).parent_path());
  // An answer is ready so that a job which got as far as the question would also go on to write
  // its transcript.
  answers().next.push_back("none");
  run(video);
  EXPECT_FALSE(fs::exists(transcript_json_path(video)));
  EXPECT_FALSE(fs::exists(*video_info_path(video)));
}

TEST_F(TranscriptionJob, OddTimesFollowTheIntegerRuleAndFailedSideCallsAreOnlyLogged) {
  // The stored language keeps the question out of this test. It does not reach the transcript
  // either: the scripted reply names no language, so that field is null below.
  const fs::path video = add_video(media().silence, "en");
  // The id given here decides the paths of the status and paragraphs requests scripted next.
  backend_.script("POST", "/api/transcribe/start", {200, R"({"id":"t9"})"});
  // Whole numbers that fit in 64 signed bits are kept, even the negative -3. The fraction 1.5, the
  // huge 1e30, the number one past the largest signed value and the string "12" all become 0. The
  // last word already has the short keys and passes through with its empty speaker field; the
  // others get no such field.
  const Json words = Json::parse(
      R"([{"text":"a","start":1.5,"end":900},{"text":"b","start":-3,"end":1e30},)"
      R"({"text":"c","start":9223372036854775808,"end":"12"},{"w":"d","s":7,"e":8,"sp":""}])");
  backend_.script("GET", "/api/transcribe/status/t9",
                  {200, Json{{"status", "completed"}, {"words", words}, {"utterances", Json::array()},
                             {"audio_duration", 2.5}}.dump()});
  backend_.script("GET", "/api/transcribe/paragraphs/t9", {500, "no paragraphs"});
  backend_.script("POST", "/api/transcribe/cleanup", {500, "storage down"});
  testsupport::DiagCapture diag;
  run(video);
  const Json transcript = *base::json::parse(testsupport::read_text(transcript_json_path(video)));
  EXPECT_EQ(transcript["words"], Json::parse(R"([{"e":900,"s":0,"w":"a"},{"e":0,"s":-3,"w":"b"},)"
                                             R"({"e":0,"s":0,"w":"c"},{"e":8,"s":7,"sp":"","w":"d"}])"));
  // A failed request for paragraphs costs only the paragraphs: the field is an empty array and the
  // words are still saved.
  EXPECT_EQ(transcript["paragraphs"], Json::array());
  EXPECT_EQ(transcript["text"], nullptr);
  EXPECT_EQ(transcript["language"], nullptr);
  EXPECT_EQ(transcript["audio_duration"], 2.5);
  EXPECT_EQ(transcript["transcript_id"], "t9");
  EXPECT_TRUE(diag.contains("[transcribe] paragraphs err: paragraphs "));
  EXPECT_TRUE(diag.contains("[transcribe] cleanup err for "));
  EXPECT_EQ(stages(video).transcribing, StepStatus::done());
  // The failed removal of the uploaded object does not keep the local audio from being deleted.
  EXPECT_FALSE(fs::exists(transcription_audio_path(video)));
}

TEST_F(TranscriptionJob, AVideoCancelledDuringTheQuestionGetsNothingWritten) {
  const fs::path video = add_video(media().silence);
  answers().next.push_back("none");
  // The hook runs before the answer is handed over, so the job receives "none" when it is already
  // cancelled. Without a check after the question it would write the transcript for silence.
  answers().while_asked = [video] { JobRegistry::global().cancel_video(video); };
  testsupport::DiagCapture diag;
  run(video);
  EXPECT_TRUE(diag.contains("[resume:transcribe] failed: transcription cancelled"));
  EXPECT_FALSE(fs::exists(transcript_json_path(video)));
  EXPECT_TRUE(stages(video).transcribing.is_pending());
  // The cancelled job must not go on to the clips, so their stage is untouched as well.
  EXPECT_TRUE(stages(video).clips.is_pending());
}

TEST_F(TranscriptionJob, ANewImportEndsWithAClosingMessageAndTaggedEvents) {
  const fs::path video = add_video(media().silence);
  // With the transcript in place there is nothing to upload or recognise, so only the closing
  // messages of the thread are left to see.
  testsupport::write_text(transcript_json_path(video), std::string(kNoSpeechTranscript));
  auto progress = base::make_sender_channel<TranscribeProgress>();
  auto events = base::make_sender_channel<VideoClipGenEvent>();
  transcribe_new_import(video, std::move(progress.sender), ClipGenReporter(video, std::move(events.sender)));
  std::vector<TranscribeProgress> messages;
  while (auto m = progress.receiver->try_recv()) messages.push_back(*m);
  // The one message has no fraction, which is how the end of this video's transcription is told.
  EXPECT_EQ(messages, (std::vector<TranscribeProgress>{{video, std::nullopt}}));
  std::vector<VideoClipGenEvent> tagged;
  while (auto e = events.receiver->try_recv()) tagged.push_back(*e);
  // Each event carries the path of its video, so events of several imports can share one channel.
  // The transcript has no words, hence a start followed at once by zero clips.
  EXPECT_EQ(tagged, (std::vector<VideoClipGenEvent>{{video, clip_gen::ClipsStarted{}},
                                                    {video, clip_gen::ClipsDone{0}}}));
}

}  // namespace
}  // namespace tv
