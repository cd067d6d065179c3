// The info card's saves on blur, its AI fill and how it follows a teammate's
// saved fields, against the video's real info.json in the pane as the root
// shows it; the fill's job is held and scripted, the highlight and sync's
// checks timed on the loop's virtual clock.
#include "ui/metadata/info_card.h"

#include "app/sync/sync_flags.h"
#include "metadata_fixture.h"
#include "ui/metadata/metadata_follow.h"

namespace tv {
namespace {

using metadata_test::MetadataFixture;
using metadata_test::Pane;
using metadata_test::PaneProps;
using rx::headless::DomNode;

class InfoCardTest : public MetadataFixture {
 protected:
  void mount(MetadataServicesPtr services = nullptr) {
    services_ = services ? services : services_;
    cells_.open_video.set(OpenVideo{video_, ""});
    host_.mount(rx::component(Pane, PaneProps{&cells_, services_}, "Pane"));
    host_.settle();
  }
  // Another device's save, as sync puts it in place and reports it.
  void synced(const std::function<void(VideoInfo&)>& change) {
    VideoInfo i = info();
    change(i);
    ASSERT_TRUE(write_video_info(video_, i).ok());
    SYNC_CHANGE_COUNTER.fetch_add(1);
    host_.advance(kMetadataFollowMs);
  }
  DomNode* title() { return host_.get("input[type=text]"); }
  DomNode* date() { return host_.get("input[type=date]"); }
  DomNode* notes() { return host_.get("textarea"); }
  void leave(DomNode* field, std::string_view text) {
    host_.input(field, text);
    host_.dispatch(field, "blur");
  }
  std::string status() {
    auto* n = host_.find(".metadata-info-status");
    return n ? rx::headless::text_content(n) : "";
  }
  RootCells cells_;
  rx::Signal<std::uint64_t>& revision_ = cells_.metadata_revision;
};

TEST_F(InfoCardTest, LeavingAFieldSavesItAndSaysSo) {
  mount();
  EXPECT_EQ(*notes()->attr("placeholder"), "Additional info about this video.");
  EXPECT_EQ(status(), "");
  const std::string before = testsupport::read_text(*video_info_path(video_));
  host_.dispatch(title(), "blur");  // unchanged: neither said nor written
  leave(notes(), "");
  leave(title(), "A talk");
  EXPECT_EQ(status(), "");
  EXPECT_EQ(testsupport::read_text(*video_info_path(video_)), before);

  leave(notes(), "x");
  leave(title(), "   ");  // blank: nothing written, the message stays
  EXPECT_EQ(status(), "Notes saved.");
  EXPECT_EQ(info().title, "A talk");
  leave(title(), "  New <b>name</b> ");
  EXPECT_EQ(status(), "Title saved.");
  EXPECT_EQ(info().title, "New <b>name</b>");

  leave(notes(), "  kept as typed \n");
  EXPECT_EQ(info().private_notes, "  kept as typed \n");
  leave(notes(), " \n\t ");
  EXPECT_EQ(status(), "Notes saved.");
  EXPECT_EQ(info().private_notes, std::nullopt);
}

TEST_F(InfoCardTest, TheImportedFilesNameIsShownWhenKnown) {
  host_.mount(rx::component(InfoCard, InfoCardProps{video_, "A talk", "2024-03-09", "", revision_, services_, ""},
                            "InfoCard"));
  EXPECT_EQ(host_.find(".metadata-info-file"), nullptr);
  InfoCardProps p{video_, "honey bees live in colonies", "2024-03-09", "", revision_, services_,
                  "bees-2.mp4"};
  host_.mount(rx::component(InfoCard, std::move(p), "InfoCard"));
  EXPECT_EQ(rx::headless::text_content(host_.get(".metadata-info-file")), "bees-2.mp4");
  EXPECT_EQ(*host_.get(".metadata-info-file")->attr("title"), "bees-2.mp4");
}

TEST_F(InfoCardTest, DatesSaveAtMidnightUtcOrAreInvalid) {
  mount();
  const struct {
    const char* typed;
    const char* status;
    std::uint64_t stored;
  } cases[] = {
      {"2024-03-09", "", 1709942400},  // unchanged: the status line empties
      {"2024-03-10", "Date saved.", 1710028800},
      {"2024-03-10", "", 1710028800},
      {"1969-12-31", "Invalid date", 1710028800},
      {"2024-13-01", "Invalid date", 1710028800},
      {"2024-00-10", "Invalid date", 1710028800},
      {"2024-1-32", "Invalid date", 1710028800},
      {"", "Invalid date", 1710028800},
      {"99999999999999999-01-01", "Invalid date", 1710028800},  // the day count overflows
      {"+2024-01-05", "Date saved.", 1704412800},
      {"2023-02-31", "Date saved.", 1677801600},  // rolls into 2023-03-03
      {"12000-01-01", "Date saved.", 316516204800},
  };
  for (const auto& c : cases) {
    leave(date(), c.typed);
    EXPECT_EQ(status(), c.status) << c.typed;
    EXPECT_EQ(info().imported_at_unix, c.stored) << c.typed;
  }
}

TEST_F(InfoCardTest, WithoutARecordTitleAndNotesFailAndTheDateSaysNothing) {
  fs::remove(*video_info_path(video_));
  mount();
  leave(title(), "T");
  EXPECT_EQ(status(), "Save failed: info.json missing for " + video_.string());
  leave(notes(), "N");
  EXPECT_EQ(status(), "Save failed: info.json missing for " + video_.string());
  leave(date(), "2024-01-01");
  EXPECT_EQ(status(), "Save failed: info.json missing for " + video_.string());
  EXPECT_FALSE(read_video_info(video_));
}

TEST_F(InfoCardTest, AFillUpdatesTheFieldsAndFlashesThemForOneAndAHalfSeconds) {
  jobs_.fill_result = [](const fs::path& video) {
    return update_video_info(video, [](VideoInfo& i) {
      i.imported_at_unix = 1704412800;
      i.private_notes = "Found notes";
      return true;  // no title found: the shown one stays
    });
  };
  mount();
  jobs_.gate.close();
  click_while_held(host_.get_text("Ask AI to fill"));
  click_while_held(host_.get(".metadata-info-card .metadata-card-regen"));
  auto* button = host_.get(".metadata-info-card .metadata-card-regen");
  EXPECT_EQ(rx::headless::text_content(button), "Asking AI\u2026");
  EXPECT_NE(button->attr("disabled"), nullptr);
  EXPECT_EQ(status(), "Asking Grok\u2026");
  jobs_.gate.open();
  host_.settle();
  EXPECT_EQ(jobs_.fills, 1);
  EXPECT_EQ(status(), "AI fill complete.");
  EXPECT_EQ(title()->value, "A talk");
  EXPECT_EQ(date()->value, "2024-01-05");
  EXPECT_EQ(notes()->value, "Found notes");
  EXPECT_EQ(revision_.peek(), 1u);
  EXPECT_EQ(rx::headless::text_content(host_.get(".metadata-info-card .metadata-card-regen")), "Ask AI to fill");
  const char* flashing[] = {".metadata-text-input.is-just-filled",
                            ".metadata-date-input.is-just-filled",
                            ".metadata-notes-input.is-just-filled"};
  host_.advance(kJustFilledMs - 1);
  for (const char* sel : flashing) EXPECT_NE(host_.find(sel), nullptr) << sel;
  host_.advance(1);
  EXPECT_EQ(host_.find_all(".is-just-filled").size(), 0u);
}

TEST_F(InfoCardTest, FieldsFollowATeammatesSavesUnlessTheUserIsTyping) {
  mount();
  const std::uint64_t before = revision_.peek();
  synced([](VideoInfo& i) {
    i.title = "Ana's title";
    i.private_notes = "Ana's note";
  });
  EXPECT_GT(revision_.peek(), before);
  EXPECT_EQ(title()->value, "Ana's title");
  EXPECT_EQ(notes()->value, "Ana's note");

  // Ben types in Notes; Ana saves again meanwhile: his text stays and the
  // card says what happened, while Title, untouched, takes her new one.
  host_.input(notes(), "Ben's note");
  synced([](VideoInfo& i) {
    i.title = "Ana's second title";
    i.private_notes = "Ana's second note";
  });
  EXPECT_EQ(title()->value, "Ana's second title");
  EXPECT_EQ(notes()->value, "Ben's note");
  EXPECT_EQ(status(), "A teammate changed the notes while you were typing; leaving the field saves your text.");
  host_.dispatch(notes(), "blur");  // his text, knowingly
  EXPECT_EQ(info().private_notes, "Ben's note");
  EXPECT_EQ(status(), "Notes saved.");
  EXPECT_EQ(notes()->value, "Ben's note");

  // Without a report from sync nothing is read again, and nothing left
  // as shown is written back over the file.
  const std::uint64_t quiet = revision_.peek();
  host_.advance(2 * kMetadataFollowMs);
  EXPECT_EQ(revision_.peek(), quiet);
  VideoInfo theirs = info();
  theirs.private_notes = "Ana's third note";
  ASSERT_TRUE(write_video_info(video_, theirs).ok());
  const std::string on_disk = testsupport::read_text(*video_info_path(video_));
  for (DomNode* field : {title(), date(), notes()}) host_.dispatch(field, "blur");
  EXPECT_EQ(testsupport::read_text(*video_info_path(video_)), on_disk);
}

// The real fill against a video never transcribed: it fails before any call.
TEST_F(InfoCardTest, AFillWithoutATranscriptFailsWithoutAFlash) {
  mount(real_metadata_services());
  host_.click(host_.get_text("Ask AI to fill"));
  host_.settle();
  EXPECT_EQ(status(), "AI fill failed: transcript not available for this video");
  EXPECT_EQ(host_.find(".is-just-filled"), nullptr);
  EXPECT_EQ(revision_.peek(), 0u);
}

}  // namespace
}  // namespace tv
