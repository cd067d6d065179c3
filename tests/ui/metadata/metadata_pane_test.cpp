// The metadata pane as the root builds it: the starting texts it reads from
// the video's records, the cards in their order, a fresh read when a
// generation ends, and fresh cards for another video.
#include "ui/metadata/metadata_pane.h"

#include "metadata_fixture.h"

namespace tv {
namespace {

using metadata_test::MetadataFixture;
using metadata_test::Pane;
using metadata_test::PaneProps;

class MetadataPaneTest : public MetadataFixture {
 protected:
  void mount() {
    host_.mount(rx::component(Pane, PaneProps{&cells_, services_}, "Pane"));
    host_.settle();
  }
  void open(const fs::path& video) {
    cells_.open_video.set(OpenVideo{video, ""});
    host_.settle();
  }
  RootCells cells_;
};

TEST_F(MetadataPaneTest, StartingTextsComeFromTheRecord) {
  const struct {
    std::optional<std::string> title;
    std::uint64_t imported_at;
    std::optional<std::string> notes;
    MetadataPaneValues shown;
  } cases[] = {
      {"A talk", 0, "n", {"A talk", "1970-01-01", "n", {}, "talk.mp4"}},
      {"  ", 951782400, std::nullopt, {"  ", "2000-02-29", "", {}, "talk.mp4"}},  // blank stays blank
      {std::nullopt, 1709999999, std::nullopt, {"talk.mp4", "2024-03-09", "", {}, "talk.mp4"}},
  };
  for (const auto& c : cases) {
    VideoInfo i = info();
    i.title = c.title;
    i.imported_at_unix = c.imported_at;
    i.private_notes = c.notes;
    ASSERT_TRUE(write_video_info(video_, i).ok());
    EXPECT_EQ(metadata_pane_values(video_), c.shown) << c.imported_at;
  }
  // A link's download holds the page's title there, not a file's name.
  VideoInfo linked = info();
  linked.original_filename = "Honey bees live in colonies";
  linked.source_url = "https://example.org/bees";
  ASSERT_TRUE(write_video_info(video_, linked).ok());
  EXPECT_EQ(metadata_pane_values(video_).file_name, "");
  fs::remove(*video_info_path(video_));
  EXPECT_EQ(metadata_pane_values(video_), MetadataPaneValues{});
}

TEST_F(MetadataPaneTest, FieldTextsMatchTheirLabelButForAsciiCase) {
  fs::create_directories(metadata_json_path(video_).parent_path());
  testsupport::write_text(metadata_json_path(video_),
                          R"({"summary": "second", "SUMMARY": "first",)"
                          R"( "title_alternatives": "- no", "Title Alternatives": "- yes"})");
  const auto v = metadata_pane_values(video_);
  EXPECT_EQ(v.fields[0], "first");  // labels in byte order: the capitals come first
  EXPECT_EQ(v.fields[1], "- yes");
  EXPECT_EQ(v.fields[2], "");
}

TEST_F(MetadataPaneTest, TheCardsStandInOrderAndAFinishedGenerationIsReadAgain) {
  mount();
  EXPECT_EQ(host_.find(".metadata-pane"), nullptr);  // no open video: nothing
  open(video_);
  ASSERT_NE(host_.find(".scenes-pane.metadata-pane .metadata-body"), nullptr);
  const auto titles = host_.find_all(".metadata-card-title");
  std::vector<std::string> shown;
  for (auto* t : titles) shown.push_back(rx::headless::text_content(t));
  EXPECT_EQ(shown, (std::vector<std::string>{"Cover", "Info", "Summary", "Title alternatives",
                                             "Chapters"}));
  EXPECT_EQ(host_.find_all(".metadata-fields-row .metadata-card").size(), 3u);
  EXPECT_EQ(host_.get("input[type=date]")->value, "2024-03-09");

  jobs_.generated_text = "A **fresh** summary.";
  host_.click(host_.find_all(".metadata-card-regen")[1]);  // [0] is the info card's
  host_.settle();
  EXPECT_NE(host_.html().find("<strong>fresh</strong>"), std::string::npos);
  EXPECT_EQ(cells_.metadata_revision.peek(), 1u);
}

// The info card's fields hold what the user typed; a card kept across videos
// would show, and on blur save, the previous video's typing into this one.
TEST_F(MetadataPaneTest, AnotherVideoGetsAnInfoCardOfItsOwn) {
  const fs::path other = dir_.path() / "v2" / "v2.mp4";
  VideoInfo i = info();
  i.title = "Other video";
  ASSERT_TRUE(write_video_info(other, i).ok());
  mount();
  open(video_);
  host_.input(host_.get("input[type=text]"), "typed, not saved");
  open(other);
  auto* title = host_.get("input[type=text]");
  EXPECT_EQ(title->value, "Other video");
  host_.dispatch(title, "blur");
  EXPECT_EQ(read_video_info(other)->title, "Other video");
  EXPECT_EQ(info().title, "A talk");
}

}  // namespace
}  // namespace tv
