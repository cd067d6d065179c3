// The drafts panel: nothing for no drafts, one row per draft with an
// 80-character preview, its media chip and Open and Delete reporting it.

#include "ui/social/composer/drafts_panel.h"

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;

// Builds a draft with a fixed account id. Its updated_at is no timestamp on purpose: the row test
// expects that text to be shown unchanged.
Draft draft(std::string id, std::string text, std::vector<std::string> images = {},
            std::optional<std::string> video = std::nullopt) {
  Draft d;
  d.id = std::move(id);
  d.x_account_id = "acct";
  d.text = std::move(text);
  d.image_keys = std::move(images);
  d.video_key = std::move(video);
  d.updated_at = "not a time";
  return d;
}

TEST(DraftsPanel, PreviewCutsAtEightyCharacters) {
  const std::string eighty(80, 'a');
  const std::string wide = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "\u00e9";
    return s;
  }();
  struct Case {
    std::string text;
    std::string preview;
  };
  // The limit is inclusive: 80 letters stay whole and the 81st brings the ellipsis. Blank and
  // empty texts come back untouched, so the "Empty draft" wording belongs to the row and not to
  // the preview.
  const Case cases[] = {{eighty, eighty}, {eighty + "b", eighty + "…"}, {wide, wide}, {"   ", "   "}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(draft_preview(c.text), c.preview) << c.text;
  std::string long_wide;
  // 81 two-byte letters take 162 bytes, and 80 of them end at byte 160. A cut that counted bytes
  // would stop after 40 letters.
  for (int i = 0; i < 81; ++i) long_wide += "\u00e9";
  EXPECT_EQ(draft_preview(long_wide), long_wide.substr(0, 160) + "…");
}

TEST(DraftsPanel, MediaChip) {
  EXPECT_EQ(draft_media_chip(draft("a", "t", {"k"})), "1 image");
  // Images win over a video: with both attached, the chip counts the images and leaves the video
  // out.
  EXPECT_EQ(draft_media_chip(draft("a", "t", {"k", "l", "m"}, "v")), "3 images");
  EXPECT_EQ(draft_media_chip(draft("a", "t", {}, "v")), "video");
  EXPECT_EQ(draft_media_chip(draft("a", "t")), "");
}

TEST(DraftsPanel, RowsReportTheirDraft) {
  rx::Signal<std::vector<Draft>> drafts;
  std::vector<DraftToOpen> opened;
  std::vector<std::string> deleted;
  // Declared after the signal and the two vectors, so it is destroyed before them; the callbacks
  // below hold references to those vectors.
  HeadlessHost host;
  host.mount(rx::component(DraftsPanel,
                           DraftsPanelProps{drafts, rx::Callback<void(DraftToOpen)>::of([&](DraftToOpen s) {
                                              opened.push_back(s);
                                            }),
                                            rx::Callback<void(std::string)>::of([&](std::string id) {
                                              deleted.push_back(id);
                                            })},
                           "DraftsPanel"));
  // The signal is still empty here, and an empty list renders no panel at all.
  EXPECT_EQ(host.find(".drafts-panel"), nullptr);
  // The first draft has media but no text and the second has text but no media, so each row covers
  // a case the other lacks.
  drafts.set({draft("d1", "", {"k1", "k2"}, "v"), draft("d2", "second")});
  host.settle();
  EXPECT_EQ(text_content(host.get(".drafts-header")), "Drafts (2)");
  auto rows = host.find_all(".draft-row");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text_content(query(rows[0], ".draft-preview")), "Empty draft");
  EXPECT_NE(query(rows[0], ".draft-empty"), nullptr);
  EXPECT_EQ(text_content(query(rows[0], ".draft-media-chip")), "2 images");
  EXPECT_EQ(text_content(query(rows[0], ".draft-when")), "not a time");
  EXPECT_EQ(query(rows[1], ".draft-media-chip"), nullptr);
  EXPECT_EQ(*query(rows[1], ".draft-delete")->attr("title"), "Delete draft");
  host.click(query(rows[0], ".draft-open"));
  host.click(query(rows[1], ".draft-delete"));
  ASSERT_EQ(opened.size(), 1u);
  // Opening reports the stored empty text and not the placeholder shown in the row, with the image
  // keys in their order.
  EXPECT_EQ(opened[0], (DraftToOpen{"d1", "acct", "", {"k1", "k2"}}));
  EXPECT_EQ(deleted, (std::vector<std::string>{"d2"}));
}

}  // namespace
}  // namespace tv
