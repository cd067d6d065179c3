// The Audio pane over a fixture audios folder: the search over names and
// sidecar titles, display titles, both empty states and the listing's order.
#include "ui/library/audio_pane.h"

#include <gtest/gtest.h>

#include <chrono>

#include "library_fixture.h"

namespace tv {
namespace {

class AudioPaneTest : public testing::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    audios_ = ws_ / "audios";
    fs::create_directories(audios_);
  }
  // A file `age_s` seconds old, with a sidecar title when given.
  void audio(const std::string& name, int age_s, std::optional<std::string> title = std::nullopt) {
    const fs::path p = audios_ / name;
    testsupport::write_text(p, "not really audio");
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(age_s));
    if (title) {
      base::json::Json doc = {{"title", *title}};
      testsupport::write_text(audios_ / (p.stem().string() + ".json"), doc.dump());
    }
  }
  void query(const std::string& q) {
    cells().audio_query.set(q);
    host_.settle();
  }
  std::vector<std::string> titles() { return texts(".audio-card .scene-card-title"); }
  fs::path audios_;
};

TEST_F(AudioPaneTest, SearchTable) {
  audio("интервью.mp3", 10);
  audio("a.wav", 20, "Morning show");
  audio("b.ogg", 30, "   ");
  audio("c d.flac", 40);
  mount(audio_pane);
  struct Case {
    std::string query;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"",
       {"интервью.mp3", "Morning show", "b.ogg",
        "c d.flac"}},                  // newest first; a blank title shows the name
      {"Интервью", {"интервью.mp3"}},  // full Unicode lower-casing
      {"MORNING", {"Morning show"}},   // the sidecar title
      {" d", {"c d.flac"}},            // not trimmed
      {".", {"интервью.mp3", "Morning show", "b.ogg", "c d.flac"}},
  };
  for (const Case& c : cases) {
    query(c.query);
    EXPECT_EQ(titles(), c.shown) << c.query;
  }
  query("zzz");
  EXPECT_EQ(text(".scenes-pane .empty"), "No audio matches this filter.");
  EXPECT_EQ(host_.find(".chrome-footer"), nullptr);
  query("");
  EXPECT_EQ(text(".chrome-footer"), "4 Audio");
  EXPECT_EQ(*host_.get(".scene-grid")->attr("style"), "--grid-card-min-w: 220px;");
  EXPECT_EQ(*host_.find_all("audio")[3]->attr("src"), "/audios/c%20d.flac");
  EXPECT_EQ(*host_.get(".audio-card .scene-card-title")->attr("title"), "интервью.mp3");
}

TEST_F(AudioPaneTest, AnEmptyFolderShowsItsStateWhateverTheSearch) {
  mount(audio_pane);
  for (const char* q : {"", "anything"}) {
    query(q);
    EXPECT_EQ(text(".library-empty-title"), "No audio yet.") << q;
    EXPECT_EQ(host_.find(".chrome-footer"), nullptr);
  }
  host_.click(host_.get(".library-empty-cta"));
  host_.settle();
  EXPECT_TRUE(cells().import_dialog_open.peek());
}

}  // namespace
}  // namespace tv
