#include "ui/import/import_modal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

struct Recorded {
  std::vector<std::pair<std::string, std::optional<DownloadSection>>> links;
  int picks = 0;
};

class ImportModalTest : public ::testing::Test {
 protected:
  ImportModalTest() {
    ImportModalProps p;
    p.open = open_;
    p.on_link = rx::Callback<void(std::string, std::optional<DownloadSection>)>::of(
        [this](std::string link, std::optional<DownloadSection> s) {
          rec_.links.emplace_back(std::move(link), s);
        });
    p.on_choose_file = rx::Callback<void()>::of([this] { ++rec_.picks; });
    host_.mount(rx::component(ImportModal, std::move(p), "ImportModal"));
  }
  void toggle() { host_.click(host_.get(".import-section-toggle")); }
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
  host_.click(host_.get_text("Import"));
  host_.input(field, " https://example.test/v ");
  EXPECT_EQ(host_.get_text("Import")->attr("disabled"), nullptr);
  host_.key(field, "Enter");
  host_.dispatch(field, "blur");
  EXPECT_TRUE(rec_.links.empty());
  EXPECT_TRUE(open_.peek());
  host_.click(host_.get_text("Import"));
  ASSERT_EQ(rec_.links.size(), 1u);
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
  for (auto* f : host_.find_all(".import-tc-input")) EXPECT_EQ(f->value, "");
  toggle();
  host_.input(host_.get(".import-url-input"), "https://example.test/v");
  host_.click(host_.get_text("Import"));
  ASSERT_EQ(rec_.links.size(), 1u);
  EXPECT_EQ(rec_.links[0].second, (DownloadSection{10, 20}));
}

TEST_F(ImportModalTest, BackdropClosesCardClicksDoNotChooseFileAsks) {
  host_.click(host_.get(".confirm-card"));
  host_.click(host_.get(".import-option"));
  EXPECT_TRUE(open_.peek());
  host_.click(host_.get_text("Choose file…"));
  EXPECT_EQ(rec_.picks, 1);
  EXPECT_TRUE(open_.peek());  // the owner closes it once the pick is handled
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(open_.peek());
  EXPECT_TRUE(rec_.links.empty());
}

}  // namespace
}  // namespace tv
