#include "ui/import/import_modal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/workspaces.h"
#include "media/library/folders.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

struct Recorded {
  std::vector<std::pair<std::string, std::optional<DownloadSection>>> links;
  std::vector<fs::path> imported;
  std::vector<std::string> failed;
};

class ImportModalTest : public ::testing::Test {
 protected:
  ImportModalTest() {
    // The members already exist when this body runs, so the workspace is chosen under the
    // temporary home. EXPECT is used because ASSERT returns from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
    desktop::set_platform(&platform_);
    ImportModalProps p;
    p.open = open_;
    p.on_link = rx::Callback<void(std::string, std::optional<DownloadSection>)>::of(
        [this](std::string link, std::optional<DownloadSection> s) {
          rec_.links.emplace_back(std::move(link), s);
        });
    p.on_imported = rx::Callback<void(fs::path)>::of(
        [this](fs::path path) { rec_.imported.push_back(std::move(path)); });
    p.on_failed = rx::Callback<void(std::string)>::of(
        [this](std::string message) { rec_.failed.push_back(std::move(message)); });
    host_.mount(rx::component(ImportModal, std::move(p), "ImportModal"));
  }
  // The body runs before the members are destroyed, so the global platform pointer is cleared
  // while the object behind it still exists.
  ~ImportModalTest() override { desktop::set_platform(nullptr); }
  void pick(std::vector<fs::path> answer) {
    // The answer has to be queued before the click, because the click is what opens the chooser.
    // An empty list stands for a cancelled choice.
    platform_.dialog_answers.push_back(std::move(answer));
    host_.click(host_.get_text("Choose file…"));
    host_.settle();
  }
  void toggle() { host_.click(host_.get(".import-section-toggle")); }
  testsupport::TempHome home_;
  testsupport::TempDir src_;
  desktop::RecordingPlatform platform_;
  rx::Signal<bool> open_{true};
  Recorded rec_;
  HeadlessHost host_;
};

TEST_F(ImportModalTest, MarkupAndTexts) {
  EXPECT_EQ(*host_.get(".confirm-card")->attr("class"), "confirm-card import-modal-card");
  for (const char* text : {"Import media", "Paste a link", "YouTube, X, or a direct video URL",
                           "or", "Upload a file",
                           "Pick a video, image, or audio file from your computer",
                           "Choose file…"})
    EXPECT_TRUE(host_.find_text(text)) << text;
  EXPECT_EQ(*host_.get(".import-url-input")->attr("placeholder"), "https://…");
  EXPECT_EQ(*host_.get(".import-file-btn")->attr("class"), "primary import-file-btn");
  EXPECT_EQ(*host_.get(".import-section-toggle span")->attr("class"), "import-section-caret");
  // While closed the pane is missing from the page altogether, not just hidden by style, so its
  // fields can be looked up only after the toggle.
  EXPECT_FALSE(host_.find(".import-section-pane"));
  toggle();
  EXPECT_EQ(*host_.get(".import-section-toggle span")->attr("class"),
            "import-section-caret is-open");
  const auto fields = host_.find_all(".import-section-row .import-tc-input");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(*fields[0]->attr("placeholder"), "4:23");
  EXPECT_EQ(*fields[1]->attr("placeholder"), "93:33");
  EXPECT_TRUE(host_.find_text("Use mm:ss or h:mm:ss. Leave blank to download the whole video."));
}

TEST_F(ImportModalTest, BlankLinksAndEnterStartNothing) {
  auto* field = host_.get(".import-url-input");
  EXPECT_NE(host_.get_text("Import")->attr("disabled"), nullptr);
  host_.input(field, "   ");
  EXPECT_NE(host_.get_text("Import")->attr("disabled"), nullptr);
  // Clicking the disabled button must not report the blank link; the empty list checked further
  // down covers this click as well.
  host_.click(host_.get_text("Import"));
  host_.input(field, " https://example.test/v ");
  EXPECT_EQ(host_.get_text("Import")->attr("disabled"), nullptr);
  // Neither Enter nor leaving the field submits, even with a good link typed; only the Import
  // button does.
  host_.key(field, "Enter");
  host_.dispatch(field, "blur");
  EXPECT_TRUE(rec_.links.empty());
  EXPECT_TRUE(open_.peek());
  host_.click(host_.get_text("Import"));
  ASSERT_EQ(rec_.links.size(), 1u);
  // The spaces typed around the link are gone, and with no section typed the second value is
  // absent rather than a section of zeros.
  EXPECT_EQ(rec_.links[0].first, "https://example.test/v");
  EXPECT_EQ(rec_.links[0].second, std::nullopt);
  EXPECT_FALSE(open_.peek());
}

// The pane's fields start empty each time it is shown, yet what was typed
// still applies, also while the pane is hidden.
TEST_F(ImportModalTest, TypedSectionAppliesAfterThePaneIsHidden) {
  toggle();
  auto fields = host_.find_all(".import-tc-input");
  host_.input(fields[0], "0:10");
  host_.input(fields[1], "0:20");
  toggle();
  EXPECT_FALSE(host_.find(".import-section-pane"));
  toggle();
  // The fields are looked up again because showing the pane builds new ones; the pointers taken
  // before it was hidden must not be used any more.
  for (auto* f : host_.find_all(".import-tc-input")) EXPECT_EQ(f->value, "");
  // Hides the pane once more, so the import happens with no section fields on the page and the
  // times can come only from what the dialog remembered: 0:10 and 0:20 arrive as 10 and 20
  // seconds.
  toggle();
  host_.input(host_.get(".import-url-input"), "https://example.test/v");
  host_.click(host_.get_text("Import"));
  ASSERT_EQ(rec_.links.size(), 1u);
  EXPECT_EQ(rec_.links[0].second, (DownloadSection{10, 20}));
}

TEST_F(ImportModalTest, BackdropClosesCardClicksDoNot) {
  host_.click(host_.get(".confirm-card"));
  host_.click(host_.get(".import-option"));
  EXPECT_TRUE(open_.peek());
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(open_.peek());
  // Closing by the backdrop is a plain dismissal and reports no link.
  EXPECT_TRUE(rec_.links.empty());
}

TEST_F(ImportModalTest, TheFileDialogIsTitledWithOneMediaFilterInAnyCase) {
  pick({});
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  const auto& d = platform_.dialogs[0];
  EXPECT_EQ(d.title, "Import media");  // a window of its own: its title bar names it
  EXPECT_FALSE(d.multiple || d.folders || d.save);
  ASSERT_EQ(d.filters.size(), 1u);
  EXPECT_EQ(d.filters[0].name, "Media");
  // The count pins the whole list of patterns, so adding or removing a file type means changing
  // this number.
  EXPECT_EQ(d.filters[0].patterns.size(), 25u);
  // Each letter is given in both cases inside brackets, so CLIP.MP4 matches as well as clip.mp4;
  // the digit has no case and stands alone.
  EXPECT_EQ(d.filters[0].patterns[0], "*.[mM][pP]4");
  // Cancelled: nothing happens and the dialog stays.
  EXPECT_TRUE(open_.peek());
  EXPECT_TRUE(rec_.imported.empty());
}

TEST_F(ImportModalTest, PickedFilesEndTheirWayAndCloseTheDialog) {
  const fs::path video = src_.path() / "clip.mp4";
  testsupport::make_test_video(video, {160, 120, 1.0, 10, false});
  const fs::path fifo = src_.path() / "pipe.mp4";
  // A named pipe has a video's extension but is no regular file, and opening one for reading
  // normally blocks until a writer appears. It must be turned away without hanging the dialog.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path song = src_.path() / "song.wav";
  testsupport::make_test_audio(song, 0.2);
  const struct {
    fs::path picked;
    bool reaches_on_imported;
  } cases[] = {{video, true}, {fifo, false}, {song, false}};
  for (const auto& c : cases) {
    // The pick before this one closed the dialog, so it is opened again, and the list is emptied
    // so that the count below belongs to this file alone.
    open_.set(true);
    rec_.imported.clear();
    pick({c.picked});
    EXPECT_FALSE(open_.peek()) << c.picked;
    ASSERT_EQ(rec_.imported.size(), c.reaches_on_imported ? 1u : 0u) << c.picked;
    if (c.reaches_on_imported) {
      // An imported video sits in a folder of its own inside the library, so the library is two
      // levels above the reported path.
      EXPECT_EQ(rec_.imported[0].parent_path().parent_path(), *original_videos_dir());
    }
  }
  // Checked after all the cases: the song alone arrived here, although it was not reported as an
  // imported video.
  EXPECT_EQ(std::distance(fs::directory_iterator(*audios_dir()), {}), 2);  // file and sidecar
  // The failures are not cleared between the cases, so this covers all of them; the pipe too is
  // dropped without a message.
  EXPECT_TRUE(rec_.failed.empty());
}

// A file named like a video that holds none fails as a bad link does: a
// message, no video to open, and nothing left in the library.
TEST_F(ImportModalTest, APickedFileWithoutVideoFailsWithAMessage) {
  const fs::path text = src_.path() / "notes.mp4";
  testsupport::write_text(text, "not a video");
  const fs::path empty = src_.path() / "empty.mov";
  testsupport::write_text(empty, "");
  const std::pair<fs::path, std::string> cases[] = {
      {text, "\u201cnotes.mp4\u201d holds no video that can be played."},
      {empty, "\u201cempty.mov\u201d is empty: there is no video in it."}};
  for (const auto& [picked, message] : cases) {
    open_.set(true);
    rec_.failed.clear();
    pick({picked});
    EXPECT_FALSE(open_.peek()) << picked;
    // Comparing with a list of one checks the wording and that the failure is reported just once.
    // An empty file gets a message of its own, different from that for a file with content but no
    // video.
    EXPECT_EQ(rec_.failed, std::vector<std::string>{message});
  }
  EXPECT_TRUE(rec_.imported.empty());
  // No folder may remain either, so whatever the attempt created in the library has to be removed
  // again on failure.
  EXPECT_TRUE(fs::is_empty(*original_videos_dir()));
}

}  // namespace
}  // namespace tv
