// The translate and clean bar with the language model replaced: what the
// pickers offer, one job at a time, where results are saved, the clean
// progress texts, and what happens when the user switches language while a
// job runs.
#include "ui/editor/subtitles/translate_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "clips/subtitle_passes/clean.h"
#include "subtitle_fixture.h"
#include "ui/editor/subtitles/clean_summary.h"
#include "ui/editor/subtitles/subtitle_cues.h"

namespace tv {
namespace {

using subtitle_test::EditorTest;
using subtitle_test::lines_of;
using subtitle_test::Lines;
using subtitle_test::texts;
using rx::headless::text_content;

// Every value the progress text took, handed from the loop to the job.
struct ProgressLog {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::optional<std::string>> seen;
  // Runs on the loop as each value shows (the user acting meanwhile).
  std::function<void(const std::optional<std::string>&)> on_shown;
  void add(std::optional<std::string> v) {
    if (on_shown) on_shown(v);
    std::lock_guard lk(mu);
    seen.push_back(std::move(v));
    cv.notify_all();
  }
  // The job waits until the page has shown `count` values.
  void wait_for(std::size_t count) {
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::seconds(10), [&] { return seen.size() >= count; });
  }
};

struct BarHostProps {
  std::string original;
  TranslateBarState state;
  SubtitleEditTarget target;
  const SubtitleJobs* jobs;
  ProgressLog* log;
};
// The step's part around the bar: the folder's languages and the job scope.
rx::El BarHost(rx::Cx& cx, const BarHostProps& p) {
  cx.effect([state = p.state, log = p.log] { log->add(state.clean_progress.read()); });
  p.state.languages_revision.read();
  return rx::el("div").child(render_translate_bar(
      TranslateBarProps{p.target, p.state,
                        list_subtitle_languages(p.target.video_uuid, p.target.clip_uuid), p.original, p.jobs,
                        cx.handle()}));
}

class TranslateBarTest : public EditorTest {
 protected:
  TranslateBarTest() {
    jobs_.translate = [this](const SubtitlesFile& f, std::string_view name) -> base::Result<SubtitlesFile> {
      translated_names_.push_back(std::string(name));
      if (translate_fails_) return base::Error("model unreachable");
      SubtitlesFile out = f;
      for (auto& l : out.lines)
        for (auto& w : l.words) w.text = std::string(name) + ":" + w.text;
      return out;
    };
    jobs_.clean = [this](const SubtitlesFile& f, base::Sender<std::string> progress) {
      const char* passes[] = {"Trimming filler words", "Removing redundant lines", "Fixing punctuation",
                              "Rewrapping lines"};
      for (int k = 1; k <= 4; ++k) {
        report_clean_progress(progress, k, passes[k - 1]);
        log_.wait_for(static_cast<std::size_t>(k) + 1);
      }
      SubtitlesFile out = f;
      out.lines[0].words[0].text = "cleaned";
      return out;
    };
  }
  void mount() {
    host_.mount(rx::component(BarHost, BarHostProps{original_, state_, target_, &jobs_, &log_}, "BarHost"));
  }
  rx::headless::DomNode* translate_button() { return host_.get("button.primary"); }
  std::vector<std::string> options(std::size_t picker) {
    host_.click(host_.find_all(".dd-trigger")[picker]);
    std::vector<std::string> out;
    for (auto* item : host_.find_all(".dd-menu button")) {
      std::string text = text_content(item);
      if (text.starts_with("✓")) text.erase(0, std::string("✓").size());  // the chosen one's mark
      out.push_back(text);
    }
    host_.click(host_.get(".dd-backdrop"));
    return out;
  }

  std::string original_;  // the untranslated subtitles' language, "" unknown
  SubtitleJobs jobs_;
  ProgressLog log_;
  TranslateBarState state_;
  std::vector<std::string> translated_names_;
  bool translate_fails_ = false;
};

TEST_F(TranslateBarTest, PickersOfferTheFolderAndTheRestOfTheTable) {
  put(lines_of({{"a"}}));
  for (const char* code : {"fr", "es", "pt-BR"}) put(lines_of({{"x"}}), code);
  mount();
  EXPECT_EQ(options(0), (std::vector<std::string>{"Original", "Spanish (es)", "French (fr)", "pt-BR (pt-BR)"}));
  EXPECT_EQ(options(1), (std::vector<std::string>{"English", "German", "Italian", "Portuguese", "Dutch",
                                                  "Japanese", "Chinese", "Korean", "Russian", "Arabic",
                                                  "Hindi"}));
  // "es" is translated already: the target moved to the first offered language.
  EXPECT_EQ(text_content(host_.find_all(".dd-trigger-label")[1]), "English");
}

// Once the chosen target has its translation, the picker moves to the first
// language still offered that the clip does not already speak: after Spanish
// of an English clip, French, not English; the options stay the table's.
TEST_F(TranslateBarTest, AfterATranslationTheTargetIsNotTheOriginalsLanguage) {
  const struct {
    const char* original;
    std::vector<std::string> done;
    const char* shown;
  } cases[] = {
      {"en", {"es"}, "French"},
      {"en", {}, "Spanish"},              // the first target, still offered
      {"fr", {"es"}, "English"},
      {"en", {"es", "fr", "de"}, "Italian"},
      {"", {"es"}, "English"},            // language unknown: the first offered
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.original) + " after " + std::to_string(c.done.size()));
    std::filesystem::remove_all(clip_folder());
    put(lines_of({{"hello"}}));
    for (const auto& code : c.done) put(lines_of({{"x"}}), code);
    original_ = c.original;
    state_ = TranslateBarState{};
    mount();
    EXPECT_EQ(text_content(host_.find_all(".dd-trigger-label")[1]), c.shown);
    host_.mount(rx::nothing());
  }

  // Through a translation: English clip, Spanish done, French next.
  std::filesystem::remove_all(clip_folder());
  put(lines_of({{"hello"}}));
  target_.subtitles.set(lines_of({{"hello"}}));
  original_ = "en";
  state_ = TranslateBarState{};
  mount();
  host_.click(translate_button());
  EXPECT_EQ(translated_names_.back(), "Spanish");
  EXPECT_EQ(text_content(host_.find_all(".dd-trigger-label")[1]), "French");
  EXPECT_EQ(options(1).front(), "English");  // still offered, only not chosen
  host_.click(translate_button());
  EXPECT_EQ(translated_names_.back(), "French");
}

// Without a model server only the offline pairs can work: the picker keeps
// the table's order, marks the rest and never lands on one of them; the
// message of a failure goes with the user's next action.
TEST_F(TranslateBarTest, OfflineTheTargetIsAPairThatCanWork) {
  const std::string marked = kNeedsModelServer;
  jobs_.reach = [] { return base::Result<TranslationReach>(TranslationReach{false, {{"en", "es"}, {"es", "en"}}}); };
  put(lines_of({{"hello"}}));
  target_.subtitles.set(lines_of({{"hello"}}));
  original_ = "en";
  mount();
  host_.settle();
  const auto offered = options(1);
  ASSERT_EQ(offered.size(), kTranslateLanguageCodes.size());
  EXPECT_EQ(std::vector<std::string>(offered.begin(), offered.begin() + 4),
            (std::vector<std::string>{"English" + marked, "Spanish", "French" + marked, "German" + marked}));
  EXPECT_EQ(offered.back(), "Hindi" + marked);
  EXPECT_EQ(host_.find_all(".dd-item.disabled").size(), 0u);  // the menu is closed again
  host_.click(host_.find_all(".dd-trigger")[1]);
  EXPECT_EQ(host_.find_all(".dd-item.disabled").size(), kTranslateLanguageCodes.size() - 1);
  host_.click(host_.get(".dd-backdrop"));

  // Chosen before the backend said anything, French gives way.
  state_.translate_target.set("fr");
  host_.settle();
  EXPECT_EQ(text_content(host_.find_all(".dd-trigger-label")[1]), "Spanish");
  host_.click(translate_button());
  EXPECT_EQ(translated_names_.back(), "Spanish");
  // Spanish is being edited now: back to English is the one pair left.
  EXPECT_EQ(text_content(host_.find_all(".dd-trigger-label")[1]), "English");

  translate_fails_ = true;
  host_.click(translate_button());
  ASSERT_NE(host_.find(".translate-error"), nullptr);
  host_.click(host_.get("button.ghost"));  // Clean
  EXPECT_EQ(host_.find(".translate-error"), nullptr);
  EXPECT_EQ(text_content(host_.get(".clean-progress")), "Clean fixed 1 word.");
  host_.click(host_.find_all(".dd-trigger")[0]);
  host_.click(host_.find_all(".dd-menu button")[0]);  // back to the original
  EXPECT_EQ(host_.find(".clean-progress"), nullptr);

  // Through a model server every pair can work.
  state_.reach.set(TranslationReach{true, {}});
  host_.settle();
  EXPECT_EQ(options(1)[1], "French");  // Spanish has its file: English, French, ...
}

TEST(CleanSummary, CountsTheWordsHiddenAndFixed) {
  const auto file = [](std::vector<SubtitleWord> words) {
    SubtitlesFile f;
    f.lines.push_back({std::move(words)});
    return f;
  };
  const SubtitlesFile before = file({{0, 100, "um"}, {100, 200, "so"}, {200, 300, "we"}, {300, 400, "go"}});
  const struct {
    SubtitlesFile after;
    const char* said;
  } cases[] = {
      {before, "Clean changed no word."},
      {file({{0, 100, "um", true}, {100, 200, "so"}, {200, 300, "we"}, {300, 400, "go"}}), "Clean hid 1 word."},
      {file({{0, 100, "um", true}, {100, 200, "So", true}, {200, 300, "we"}, {300, 400, "go."}}),
       "Clean hid 2 words and fixed 1."},
      {file({{0, 100, "Um"}, {100, 200, "so,"}, {200, 300, "we"}, {300, 400, "go."}}), "Clean fixed 3 words."},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_summary(before, c.after), c.said);
  // Rewrapped into two lines: nothing counted.
  SubtitlesFile rewrapped;
  rewrapped.lines = {{{before.lines[0].words[0], before.lines[0].words[1]}},
                     {{before.lines[0].words[2], before.lines[0].words[3]}}};
  EXPECT_EQ(clean_summary(before, rewrapped), "Clean changed no word.");
}

TEST_F(TranslateBarTest, EveryLanguageTranslatedDisablesTranslate) {
  for (std::string_view code : kTranslateLanguageCodes) put(lines_of({{"x"}}), std::string(code));
  mount();
  EXPECT_NE(translate_button()->attr("disabled"), nullptr);
  host_.click(translate_button());
  EXPECT_TRUE(translated_names_.empty());
}

TEST_F(TranslateBarTest, ATranslationSavesItsFileAndSwitchesToIt) {
  target_.subtitles.set(lines_of({{"hi"}}));
  put(lines_of({{"hi"}}));
  mount();
  state_.translate_target.set("de");
  host_.settle();
  host_.click(translate_button());
  EXPECT_EQ(translated_names_, (std::vector<std::string>{"German"}));
  EXPECT_EQ(texts(*on_disk("de")), (Lines{{"German:hi"}}));
  EXPECT_EQ(target_.active_language.peek(), std::optional<std::string>("de"));
  EXPECT_EQ(state_.languages_revision.peek(), 1u);
  EXPECT_FALSE(state_.job_running.peek());
  EXPECT_EQ(text_content(translate_button()), "Translate");
  EXPECT_EQ(texts(*on_disk()), (Lines{{"hi"}}));

  // A failure is logged and shown; the language stays.
  translate_fails_ = true;
  std::vector<std::string> lines;
  auto old = base::set_diag_sink([&](std::string_view l) { lines.emplace_back(l); });
  host_.click(translate_button());
  base::set_diag_sink(old);
  EXPECT_EQ(target_.active_language.peek(), std::optional<std::string>("de"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[clip-subtitles] translate err: model unreachable"),
            lines.end());
  ASSERT_NE(host_.find(".translate-error"), nullptr);
  EXPECT_EQ(text_content(host_.get(".translate-error")), "model unreachable");

  // The next translation clears it.
  translate_fails_ = false;
  host_.click(translate_button());
  EXPECT_EQ(host_.find(".translate-error"), nullptr);
}

TEST_F(TranslateBarTest, CleanShowsEachPassAndSavesToTheLanguageItStartedOn) {
  put(lines_of({{"one", "two"}}));
  put(lines_of({{"uno", "dos"}}), "es");
  target_.active_language.set(std::string("es"));
  target_.subtitles.set(lines_of({{"uno", "dos"}}));
  mount();
  std::vector<std::string> buttons;
  log_.on_shown = [&](const std::optional<std::string>& v) {
    if (v) buttons.push_back(text_content(translate_button()));
  };
  host_.click(host_.get("button.ghost"));
  {
    std::lock_guard lk(log_.mu);
    const std::vector<std::optional<std::string>> once = {
        std::nullopt, "Trimming filler words (1/4)", "Removing redundant lines (2/4)",
        "Fixing punctuation (3/4)", "Rewrapping lines (4/4)", std::nullopt};
    EXPECT_EQ(log_.seen, once);
  }
  EXPECT_EQ(buttons.front(), "Translating…");
  EXPECT_EQ(texts(*on_disk("es")), (Lines{{"cleaned", "dos"}}));
  EXPECT_EQ(texts(*on_disk()), (Lines{{"one", "two"}}));
  EXPECT_FALSE(state_.job_running.peek());
}

TEST_F(TranslateBarTest, ACleanResultIsNotShownAfterALanguageSwitch) {
  const SubtitlesFile original = lines_of({{"one", "two"}});
  put(original);
  put(lines_of({{"uno", "dos"}}), "es");
  target_.active_language.set(std::string("es"));
  target_.subtitles.set(lines_of({{"uno", "dos"}}));
  mount();
  // The user picks the original while the second pass runs (the step's
  // reload then shows the original's lines).
  log_.on_shown = [&](const std::optional<std::string>& v) {
    if (v && v->starts_with("Removing")) {
      target_.active_language.set(std::nullopt);
      target_.subtitles.set(original);
    }
  };
  host_.click(host_.get("button.ghost"));
  EXPECT_EQ(texts(*on_disk("es")), (Lines{{"cleaned", "dos"}}));
  EXPECT_EQ(on_disk(), original);
  EXPECT_EQ(target_.subtitles.peek(), original);
}

TEST_F(TranslateBarTest, OneJobAtATime) {
  put(lines_of({{"a", "b"}}));
  target_.subtitles.set(lines_of({{"a", "b"}}));
  mount();
  int cleans = 0;
  auto real_clean = jobs_.clean;
  jobs_.clean = [&](const SubtitlesFile& f, base::Sender<std::string> p) {
    ++cleans;
    return real_clean(f, std::move(p));
  };
  state_.job_running.set(true);  // a translation runs
  host_.settle();
  EXPECT_EQ(text_content(translate_button()), "Translating…");
  EXPECT_NE(translate_button()->attr("disabled"), nullptr);
  host_.click(host_.get("button.ghost"));
  EXPECT_EQ(cleans, 0);
  state_.job_running.set(false);
  host_.settle();
  host_.click(host_.get("button.ghost"));
  EXPECT_EQ(cleans, 1);
}

}  // namespace
}  // namespace tv
