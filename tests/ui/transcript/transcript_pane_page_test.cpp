// The transcript view under the real root in a real WebKitGTK page, drawn
// with the real stylesheet: search marked by the page script and stepped
// with Enter, a speaker renamed, a selection made into a clip, checked
// paragraphs made into another, and the five exports written into
// ~/Downloads. Pictures of the view are kept in the build folder.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/session.h"
#include "app/workspaces.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "page_fixture.h"
#include "ui/player/player_fakes.h"
#include "ui/root/root_frame_fixture.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/root/app.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;


constexpr const char* kVideo = "aaaaaaaa-1111-4111-8111-111111111111";

class TranscriptPanePage : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    // Titles are asked of a backend that is not there: the clip keeps none.
    setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
    ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
    video_ = workspace_dir().value() / "original-videos" / kVideo / (std::string(kVideo) + ".mp4");
    fs::create_directories(video_.parent_path());
    std::ofstream(video_) << "x";
    VideoInfo info;
    info.uuid = kVideo;
    info.original_filename = "interview.mp4";
    info.title = "Interview <b>&</b> more";
    ASSERT_TRUE(write_video_info(video_, info).ok());
    const char* said[3][6] = {{"Hello", "and", "welcome", "to", "the", "show."},
                              {"Thanks,", "hello", "to", "everyone", "listening", "today."},
                              {"Let's", "begin", "with", "your", "first", "film."}};
    Json words = Json::array(), paragraphs = Json::array();
    for (int p = 0; p < 3; ++p) {
      for (int w = 0; w < 6; ++w)
        words.push_back({{"w", said[p][w]}, {"s", p * 4000 + w * 600}, {"e", p * 4000 + w * 600 + 500},
                         {"sp", p == 1 ? "B" : "A"}});
      paragraphs.push_back({{"start", p * 4000}, {"end", p * 4000 + 4000}, {"speaker", p == 1 ? "B" : "A"}});
    }
    testsupport::write_text(transcript_json_path(video_),
                            Json{{"words", words}, {"paragraphs", paragraphs}}.dump());
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
    gtk_window_resize(GTK_WINDOW(window_), 1200, 760);
    host_->runtime().mount(rx::component(RootFrame, "RootFrame"));
    ASSERT_TRUE(wait_for([&] { return root_frame_cells != nullptr; }));
    root_frame_cells->open_video.set(OpenVideo{video_, video_page_url(video_)});
    root_frame_cells->current_view.set(view::kTranscript);
    ASSERT_TRUE(wait_for([&] { return js("document.querySelectorAll('.word').length") == Json(18); }));
  }
  void TearDown() override {
    PageTest::TearDown();
    unsetenv("TESSARVOLDE_BACKEND_URL");
  }

  void snapshot(const std::string& name) {
    fs::create_directories(TV_UI_SCREENSHOTS);
    EXPECT_TRUE(save_snapshot(std::string(TV_UI_SCREENSHOTS) + "/" + name + ".png"));
  }
  // Types into a field as the page would report it.
  void type_into(const std::string& selector, const std::string& text) {
    js("(() => { const e = document.querySelector(" + base::json::quote(selector) + "); e.focus();"
       "e.value = " + base::json::quote(text) + "; e.dispatchEvent(new Event('input', {bubbles: true}));"
       "return true; })()");
  }
  void press(const std::string& selector, const std::string& key, bool shift = false) {
    js("document.querySelector(" + base::json::quote(selector) + ").dispatchEvent(new KeyboardEvent("
       "'keydown', {key: " + base::json::quote(key) + ", shiftKey: " + (shift ? "true" : "false") +
       ", bubbles: true})); true");
  }
  void click_text(const std::string& text) {
    js("[...document.querySelectorAll('button, span')].find(e => e.textContent.trim() === " +
       base::json::quote(text) + ").click(); true");
  }
  bool page_is(const std::string& expression, const Json& expected) {
    return wait_for([&] { return js(expression) == expected; }, 10000);
  }
  std::vector<fs::path> clip_files() {
    std::vector<fs::path> out;
    const fs::path dir = workspace_dir().value() / "clips" / kVideo;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
      if (fs::exists(e.path() / "clip.json")) out.push_back(e.path() / "clip.json");
    return out;
  }

  testsupport::TempHome home_;
  fs::path video_;
};

TEST_F(TranscriptPanePage, SearchRenameClipsAndExports) {
  // Search: both "hello"s marked, Enter steps to the second.
  type_into(".transcript-search-input", "hello");
  ASSERT_TRUE(page_is("[...document.querySelectorAll('.search-match')].map(e => e.id).join()",
                      "w-0,w-7"));
  EXPECT_TRUE(page_is("document.querySelector('.is-current-search-match').id", "w-0"));
  press(".transcript-search-input", "Enter");
  EXPECT_TRUE(page_is("document.querySelector('.is-current-search-match').id", "w-7"));
  EXPECT_TRUE(page_is("document.querySelector('.transcript-search span').textContent", "2 / 2"));
  snapshot("transcript-search");

  // Rename the second speaker.
  js("document.querySelectorAll('.transcript-speaker')[1].click(); true");
  ASSERT_TRUE(page_is("document.querySelectorAll('input.transcript-speaker-edit').length", 1));
  type_into("input.transcript-speaker-edit", "Guest <i>star</i>");
  press("input.transcript-speaker-edit", "Enter");
  EXPECT_TRUE(page_is("[...document.querySelectorAll('.transcript-speaker')].map(e => e.textContent).join('|')",
                      "Speaker 1|Guest <i>star</i>|Speaker 1"));
  EXPECT_EQ(read_speaker_labels(video_).labels.at("B"), "Guest <i>star</i>");

  // Exports, each reported in the toolbar.
  for (const char* label : {"SRT (subtitles)", "VTT (WebVTT)", "TXT (plain)", "Markdown", "Word doc (.docx)"}) {
    js("document.querySelector('.transcript-export-slot .dd-trigger').click(); true");
    ASSERT_TRUE(page_is("document.querySelectorAll('.dd-item').length", 6));
    js("[...document.querySelectorAll('.dd-item')].find(e => e.textContent.includes(" +
       base::json::quote(label) + ")).click(); true");
    ASSERT_TRUE(page_is("document.querySelectorAll('.dd-item').length", 0));
  }
  for (const char* ext : {"srt", "vtt", "txt", "md", "docx"})
    EXPECT_TRUE(fs::exists(home_.path() / "Downloads" / (std::string("Interview _b____b_ more.") + ext))) << ext;
  EXPECT_TRUE(page_is("document.querySelector('.scenes-toolbar .clip-status').textContent",
                      "Exported transcript to Interview _b____b_ more.docx"));
  EXPECT_NE(testsupport::read_text(home_.path() / "Downloads" / "Interview _b____b_ more.txt")
                .find("Guest <i>star</i>:\nThanks, hello to everyone listening today."),
            std::string::npos);

  // Checked paragraphs 1 and 3 become one clip over all three.
  js("document.querySelectorAll('.transcript-para-checkbox')[0].click();"
     "document.querySelectorAll('.transcript-para-checkbox')[2].click(); true");
  ASSERT_TRUE(page_is("document.querySelectorAll('.transcript-para.is-selected').length", 2));
  snapshot("transcript-checked");
  click_text("Create clip from 2 paragraphs");
  ASSERT_TRUE(wait_for([&] { return clip_files().size() == 1; }));
  EXPECT_TRUE(page_is("document.querySelectorAll('.transcript-para.is-selected').length", 0));
  ASSERT_TRUE(wait_for([&] { return root_frame_cells->open_clip.peek().has_value(); }));
  const std::string first = testsupport::read_text(clip_files()[0]);
  EXPECT_NE(first.find("Hello and welcome"), std::string::npos) << first;
  EXPECT_NE(first.find("first film."), std::string::npos) << first;

  // Back to the transcript; a selection over "to everyone listening".
  root_frame_cells->open_clip.set(std::nullopt);
  ASSERT_TRUE(page_is("document.querySelectorAll('.word').length", 18));
  js("const n = (id) => document.getElementById(id).firstChild;"
     "const r = document.createRange(); r.setStart(n('w-8'), 0); r.setEnd(n('w-10'), 4);"
     "const s = getSelection(); s.removeAllRanges(); s.addRange(r); true");
  ASSERT_TRUE(page_is("(document.querySelector('.transcript-floating-cta') || {}).textContent || ''",
                      "Create clip (3 words)"));
  snapshot("transcript-selection");
  js("document.querySelector('.transcript-floating-cta').click(); true");
  // The clip's job has ended once the editor is asked for.
  ASSERT_TRUE(wait_for([&] { return root_frame_cells->open_clip.peek().has_value(); }));
  EXPECT_EQ(clip_files().size(), 2u);
}

// Clicks on a word and on a paragraph's play button reach the player as
// seeks to their starts, before anything has played.
TEST_F(TranscriptPanePage, ClickingAWordOrAPlayButtonSeeksThePlayer) {
  testing::RecordingWishes wishes;
  js("document.getElementById('w-7').click(); true");
  EXPECT_TRUE(wait_for([&] { return wishes.count("seek 4600") == 1; }));
  js("document.querySelectorAll('.transcript-para-play')[2].click(); true");
  EXPECT_TRUE(wait_for([&] { return wishes.count("seek 8000") == 1; }));
}

// Speaker A has paragraphs 1 and 3, so a rename opens a field in both. Only
// the clicked one may take the focus: were both given it in turn, the blur
// of the first would commit it at once, close the editor and store the shown
// name "Speaker 1" as a name the user never typed.
TEST_F(TranscriptPanePage, RenamingASpeakerOfSeveralParagraphsKeepsTheEditorOpen) {
  js("document.querySelectorAll('.transcript-speaker')[0].click(); true");
  ASSERT_TRUE(page_is("document.querySelectorAll('input.transcript-speaker-edit').length", 2));
  EXPECT_TRUE(page_is("document.querySelectorAll('.transcript-para')[0]"
                      ".contains(document.activeElement) && document.activeElement.tagName",
                      "INPUT"));
  js("(() => { const e = document.activeElement; e.value = 'Host';"
     "e.dispatchEvent(new Event('input', {bubbles: true}));"
     "e.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return true; })()");
  EXPECT_TRUE(page_is("[...document.querySelectorAll('.transcript-speaker')].map(e => e.textContent).join('|')",
                      "Host|Speaker 2|Host"));
  EXPECT_EQ(read_speaker_labels(video_).labels, (std::map<std::string, std::string>{{"A", "Host"}}));
}

// A two-hour transcript of paragraphs of 4 to 84 words: wherever the list
// is scrolled the rows in the page cover its view once it has settled, only
// a window of the words is in the page, and a seek far away brings the
// spoken word into view, marked.
TEST_F(TranscriptPanePage, ALongTranscriptIsCoveredWhereverItScrollsAndFollowsASeek) {
  Json words = Json::array(), paragraphs = Json::array();
  int at = 0;
  for (int p = 0; p < 400; ++p) {
    const int count = 4 + (p * 37) % 81, start = at;
    for (int w = 0; w < count; ++w, ++at)
      words.push_back({{"w", w % 7 ? "word" : "sentence."}, {"s", at * 300}, {"e", at * 300 + 250},
                       {"sp", p % 3 ? "A" : "B"}});
    paragraphs.push_back({{"start", start * 300}, {"end", at * 300}, {"speaker", p % 3 ? "A" : "B"}});
  }
  testsupport::write_text(transcript_json_path(video_), Json{{"words", words}, {"paragraphs", paragraphs}}.dump());
  root_frame_cells->current_view.set(view::kToday);
  ASSERT_TRUE(page_is("document.querySelectorAll('.transcript-list').length", 0));
  root_frame_cells->current_view.set(view::kTranscript);
  ASSERT_TRUE(page_is("document.querySelectorAll('.transcript-para').length > 3", true));

  const std::string covered =
      "(() => { const l = document.querySelector('.transcript-list');"
      " const rows = l.querySelectorAll('.transcript-para');"
      " const v = l.getBoundingClientRect(), a = rows[0].getBoundingClientRect(),"
      " b = rows[rows.length - 1].getBoundingClientRect();"
      " const lastRow = !!rows[rows.length - 1].querySelector('#w-" + std::to_string(at - 1) + "');"
      " const firstRow = !!rows[0].querySelector('#w-0');"
      " return (a.top <= v.top + 1 || firstRow) && (b.bottom >= v.bottom - 1 || lastRow)"
      "   && document.querySelectorAll('.word').length < " + std::to_string(at) + "; })()";
  for (double fraction : {0.5, 0.93, 0.2, 1.0, 0.0}) {
    SCOPED_TRACE(fraction);
    js("(() => { const l = document.querySelector('.transcript-list');"
       " l.scrollTop = " + std::to_string(fraction) + " * (l.scrollHeight - l.clientHeight); return true; })()");
    EXPECT_TRUE(page_is(covered, true));
  }

  const int far = at * 3 / 4;
  root_frame_cells->player_position_secs.set((far * 300 + 100) / 1000.0);
  EXPECT_TRUE(page_is(
      "(() => { const l = document.querySelector('.transcript-list'), w = document.getElementById('w-" +
          std::to_string(far) + "');"
      " if (!w || !w.classList.contains('active')) return false;"
      " const v = l.getBoundingClientRect(), b = w.getBoundingClientRect();"
      " return b.top >= v.top && b.bottom <= v.bottom; })()",
      true));
  snapshot("transcript-long-followed");
}

}  // namespace
}  // namespace tv
