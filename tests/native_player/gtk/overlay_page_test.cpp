// The caption page the player's overlay view shows, in a real web view: the
// player sends it a time where the caption can change and the same data five
// times a second, and it draws again only when what it shows changes.

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "native_player/reconcile/caption_marks.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"

namespace tv::player {
namespace {

using Clock = std::chrono::steady_clock;

std::string overlay_json(bool debug_timing) {
  ClipParameters params = default_clip_params();
  params.format = ExportFormat::Horizontal;
  params.subtitles.horizontal.line_entrance = "pop";
  params.subtitles.horizontal.style = "bg";
  const std::vector<SubtitleLine> lines = {
      {{SubtitleWord{0, 1000, "Hello", false}, SubtitleWord{1000, 2000, "there", false}}}};
  render::OverlayData data = render::build_overlay_data(params, lines);
  data.debug_timing = debug_timing;
  return render::serialize_overlay_data(data);
}

class OverlayPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 640, 360);
    view_ = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &loaded_);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view_), render::overlay_document("").c_str(), nullptr);
    ASSERT_TRUE(loop_until([&] { return loaded_; }));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }
  bool loop_until(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!done() && Clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  // Runs `script` in the page; its value as text.
  std::string run(const std::string& script) {
    struct Answer {
      bool done = false;
      std::string text;
    };
    auto answer = std::make_shared<Answer>();
    webkit_web_view_evaluate_javascript(
        WEBKIT_WEB_VIEW(view_), script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::shared_ptr<Answer>> out(static_cast<std::shared_ptr<Answer>*>(data));
          (*out)->done = true;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
          if (!v) return;
          char* text = jsc_value_to_string(v);
          (*out)->text = text ? text : "";
          g_free(text);
          g_object_unref(v);
        },
        new std::shared_ptr<Answer>(answer));
    EXPECT_TRUE(loop_until([&] { return answer->done; }));
    return answer->text;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  bool loaded_ = false;
};

// Marks the chip on screen, runs `then`, and tells whether the chip was made
// again ("redrawn"), kept ("kept"), or is missing ("none").
std::string after(const std::string& then) {
  return "(() => { const before = document.getElementById('sub-chip'); if (before) before.dataset.mark = '1'; " +
         then +
         "; const now = document.getElementById('sub-chip'); "
         "return !now ? 'none' : now.dataset.mark === '1' ? 'kept' : 'redrawn'; })()";
}

TEST_F(OverlayPageTest, OnlyAChangeOfWhatItShowsDrawsAgain) {
  const std::string data = overlay_json(false);
  struct Case {
    const char* what;
    std::string setup;  // brings the page to the first word, past its entrance
    std::string then;
    const char* want;
  };
  const std::string at_first_word = "window.overlaySetData(" + data + "); window.setCurrentMs(500)";
  for (const Case& k : {
           Case{"a later time of the same word", at_first_word, "window.setCurrentMs(700)", "kept"},
           Case{"the next word", at_first_word, "window.setCurrentMs(1500)", "redrawn"},
           Case{"the entrance still moving", "window.overlaySetData(" + data + "); window.setCurrentMs(100)",
                "window.setCurrentMs(120)", "redrawn"},
           Case{"the same data again", at_first_word, "window.overlaySetData(" + data + ")", "kept"},
           Case{"other data", at_first_word,
                "window.overlaySetData(" + overlay_json(false).replace(data.find("Hello"), 5, "Howdy") + ")",
                "redrawn"},
           Case{"a smaller stage", at_first_word,
                "document.getElementById('overlay-stage').style.height = '120px'; window.setCurrentMs(700)",
                "redrawn"},
           Case{"the timing readout on", "window.overlaySetData(" + overlay_json(true) + "); window.setCurrentMs(500)",
                "window.setCurrentMs(700)", "redrawn"},
       }) {
    SCOPED_TRACE(k.what);
    run("window.overlayReset(); document.getElementById('overlay-stage').removeAttribute('style')");
    run(k.setup);
    EXPECT_EQ(run(after(k.then)), k.want);
  }
}

// A playing host sends no time while the caption stands: a resized view draws
// it again at its new size by itself.
TEST_F(OverlayPageTest, AResizedViewDrawsTheCaptionAgainWithNoNewTime) {
  run("window.overlaySetData(" + overlay_json(false) + "); window.setCurrentMs(500)");
  const std::string chip = "(() => { const c = document.getElementById('sub-chip'); "
                           "return c ? (c.dataset.mark === '1' ? 'kept' : 'redrawn') : 'none'; })()";
  run("document.getElementById('sub-chip').dataset.mark = '1'");
  ASSERT_EQ(run(chip), "kept");
  const std::string width = run("String(window.innerWidth)");
  gtk_widget_set_size_request(view_, 800, 450);
  ASSERT_TRUE(loop_until([&] { return run("String(window.innerWidth)") != width; })) << width;
  EXPECT_TRUE(loop_until([&] { return run(chip) == "redrawn"; }));
}

// The player sends a playing time only where caption_marks says the picture
// can change: for every millisecond of a clip, a time it would skip must draw
// what the one before it drew, whatever the entrance and style.
TEST_F(OverlayPageTest, ATimeTheMarksSkipShowsWhatTheTimeBeforeShowed) {
  // A line with a hidden word, one bridged to it (a pause under half a
  // second), one after a long pause, then the end card; words end a little
  // before the next begins, as spoken ones do.
  const std::vector<SubtitleLine> lines = {
      {{SubtitleWord{200, 550, "One", false}, SubtitleWord{600, 880, "two", true},
        SubtitleWord{900, 1300, "three", false}, SubtitleWord{1320, 1400, "four", true}}},
      {{SubtitleWord{1600, 1950, "five", false}, SubtitleWord{2000, 2400, "six", false}}},
      {{SubtitleWord{3200, 3600, "seven", false}}}};
  struct Case {
    const char* entrance;
    const char* style;
  };
  for (const Case& c : {Case{"none", "bg"}, Case{"pop", "bg"}, Case{"fade-in", "bg"}, Case{"zoom-irregular", "bg"},
                        Case{"fade-active", "bg"}, Case{"none", "bouncing"}, Case{"pop", "bouncing"}}) {
    SCOPED_TRACE(std::string(c.entrance) + " " + c.style);
    ClipParameters params = default_clip_params();
    params.format = ExportFormat::Horizontal;
    params.subtitles.horizontal.line_entrance = c.entrance;
    params.subtitles.horizontal.style = c.style;
    params.outro.enabled = true;
    params.outro.duration_ms = 1000;
    render::OverlayData data = render::build_overlay_data(params, lines);
    data.clip_end_ms = 4000;
    const std::string json = render::serialize_overlay_data(data);
    const CaptionMarks marks = caption_marks(*base::json::parse(json));
    run("window.overlayReset(); window.overlaySetData(" + json + ")");
    const auto keys = base::json::parse(
        run("(() => { const k = []; for (let t = 0; t <= 4200; t++) k.push(window.setCurrentMs(t));"
            " return JSON.stringify(k); })()"));
    ASSERT_TRUE(keys && keys->is_array() && keys->size() == 4201u);
    int skipped = 0;
    for (std::int64_t t = 1; t <= 4200; ++t) {
      if (!same_caption(marks, t - 1, t)) continue;
      ++skipped;
      const std::string before = (*keys)[t - 1], now = (*keys)[t];
      ASSERT_EQ(now, before) << "at " << t;
      ASSERT_NE(now.front(), 'a') << "at " << t;
    }
    EXPECT_GT(skipped, 2500);  // most times are skipped
  }
}

}  // namespace
}  // namespace tv::player
