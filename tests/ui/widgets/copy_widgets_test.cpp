/*
 * Drives the copy button and the copyable title in a headless host, then checks the markup, the
 * clipboard text and the callbacks that fired. Copied text lands in a RecordingPlatform that the
 * fixture installs before a test body runs. Time moves when a test calls advance, so the copied
 * mark can be timed to the millisecond. The title tests share a TitleCalls record, which
 * title_props wires to the component's callbacks.
 */
#include "ui/widgets/copy_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/platform.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;

// GoogleTest builds a new fixture for each test, so the clipboard record starts fresh there, but
// the rows of a table test share one. TearDown takes the pointer back before platform_ is
// destroyed; otherwise the desktop layer would be left with a dead object.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override { desktop::set_platform(&platform_); }
  void TearDown() override { desktop::set_platform(nullptr); }
  desktop::RecordingPlatform platform_;
};

// A clickable card around the button: its own click must not fire.
int g_card_clicks = 0;
rx::El CardWithCopy(rx::Cx&, const CopyButtonProps& p) {
  return rx::el("div")
      .cls("card")
      .on("click", [](rx::Event&) { ++g_card_clicks; })
      .child(rx::component(CopyButton, p, "CopyButton"));
}

TEST_F(CopyTest, CopyShowsTheCheckFor1400MsAndNeverReachesTheCard) {
  // The counter is a global and keeps its value between repeated runs, so it is zeroed before the
  // card is mounted.
  g_card_clicks = 0;
  HeadlessHost host;
  host.mount(rx::component(CardWithCopy, CopyButtonProps{"the text", "corner", std::nullopt}, "Card"));
  auto* button = host.get(".copy-button");
  EXPECT_EQ(*button->attr("class"), "copy-button corner");
  EXPECT_EQ(*button->attr("title"), "Copy");
  host.click(button);
  EXPECT_EQ(platform_.clipboard, "the text");
  EXPECT_EQ(g_card_clicks, 0);
  EXPECT_EQ(*host.get(".copy-button")->attr("title"), "Copied");
  EXPECT_NE(host.find(".icon-copy.ok"), nullptr);
  // The mark lasts exactly kCopiedMs: it is still there one millisecond before the end and gone on
  // the next, when the title returns to "Copy" too.
  host.advance(kCopiedMs - 1);
  EXPECT_NE(host.find(".icon-copy.ok"), nullptr);
  host.advance(1);
  EXPECT_EQ(host.find(".icon-copy.ok"), nullptr);
  EXPECT_EQ(*host.get(".copy-button")->attr("title"), "Copy");
}

// A second click does not extend the mark. The clicks come at 0 and 1000 ms, and at 1000 + 400 =
// 1400 ms the first click's timer restores the title, though the second click is just 400 ms old.
TEST_F(CopyTest, TheFirstTimerOfQuickClicksClearsTheMark) {
  HeadlessHost host;
  host.mount(rx::component(CopyButton, CopyButtonProps{"t", "", "Copy link"}, "CopyButton"));
  EXPECT_EQ(*host.get("button")->attr("class"), "copy-button");
  EXPECT_EQ(*host.get("button")->attr("title"), "Copy link");
  host.click(host.get("button"));
  host.advance(1000);
  host.click(host.get("button"));
  host.advance(400);
  EXPECT_EQ(*host.get("button")->attr("title"), "Copy link");
}

struct TitleCalls {
  std::vector<std::string> saved;
  int clicks = 0;
  int stars = 0;
};

// The callbacks hold calls by reference, so the record must outlive the host; the tests declare it
// first. on_favorite is set in all cases, which leaves fav alone to decide the star: nullopt gives
// none, false a plain one, true one with is-fav.
CopyableTitleProps title_props(TitleCalls& calls, bool with_save, bool with_click,
                               std::optional<bool> fav) {
  CopyableTitleProps p;
  p.title = "Old title";
  if (with_save)
    p.on_save = rx::Callback<void(std::string)>::of([&calls](std::string s) { calls.saved.push_back(s); });
  if (with_click) p.on_click = rx::Callback<void()>::of([&calls] { ++calls.clicks; });
  p.on_favorite = rx::Callback<void()>::of([&calls] { ++calls.stars; });
  p.is_favorite = fav;
  return p;
}

TEST_F(CopyTest, TitleOffersOnlyWhatItWasGiven) {
  struct Case {
    bool save, click;
    std::optional<bool> fav;
    bool edit_button;
    const char* text_class;
    const char* star_class;  // nullptr: no star
  } cases[] = {
      {false, false, std::nullopt, false, "open-title-text", nullptr},
      {true, true, true, true, "open-title-text is-link", "open-title-star is-fav"},
      {true, false, false, true, "open-title-text", "open-title-star"},
  };
  for (const Case& c : cases) {
    TitleCalls calls;
    HeadlessHost host;
    host.mount(rx::component(CopyableTitle, title_props(calls, c.save, c.click, c.fav), "CopyableTitle"));
    EXPECT_EQ(host.find(".open-title-edit-btn") != nullptr, c.edit_button);
    EXPECT_EQ(*host.get(".open-title-copyable")->attr("title"), "Old title");
    auto* text = host.get(".open-title-text");
    EXPECT_EQ(*text->attr("class"), c.text_class);
    host.click(text);
    EXPECT_EQ(calls.clicks, c.click ? 1 : 0);
    auto* star = host.find(".open-title-star");
    // A mismatch ends the test here. Past this point a star means star_class is set, and the rows
    // set fav wherever they set star_class, so *c.fav below has a value.
    ASSERT_EQ(star != nullptr, c.star_class != nullptr);
    if (star) {
      EXPECT_EQ(*star->attr("class"), c.star_class);
      EXPECT_EQ(*star->attr("title"), *c.fav ? "Unfavorite" : "Favorite");
      host.click(star);
      EXPECT_EQ(calls.stars, 1);
    }
    host.click(host.get(".open-title-copy"));
    EXPECT_EQ(platform_.clipboard, "Old title");
  }
}

TEST_F(CopyTest, RenameTable) {
  enum class End { Enter, Blur, Escape, EnterThenBlur };
  struct Case {
    const char* typed;  // nullptr: left as it was
    End end;
    std::vector<std::string> saved;
  } cases[] = {
      {"  New title ", End::Enter, {"New title"}},
      {"  New title ", End::Blur, {"New title"}},
      {"   ", End::Enter, {}},
      {nullptr, End::Enter, {"Old title"}},  // Enter saves even when unchanged
      {nullptr, End::Blur, {}},              // a blur only saves a change
      {"Other", End::Escape, {}},
      {"Other", End::EnterThenBlur, {"Other"}},  // the blur after Enter saves nothing more
  };
  for (const Case& c : cases) {
    TitleCalls calls;
    HeadlessHost host;
    host.mount(rx::component(CopyableTitle, title_props(calls, true, false, std::nullopt), "CopyableTitle"));
    host.click(host.get(".open-title-edit-btn"));
    auto* input = host.get(".open-title-edit");
    EXPECT_EQ(host.dom().focused(), input);
    EXPECT_EQ(input->value, "Old title");
    if (c.typed) host.input(input, c.typed);
    switch (c.end) {
      case End::Enter: host.key(input, "Enter"); break;
      case End::Blur: host.dispatch(input, "blur"); break;
      case End::Escape: host.key(input, "Escape"); break;
      case End::EnterThenBlur:
        host.key(input, "Enter");
        host.dispatch(input, "blur");
        break;
    }
    // Comparing the whole list catches a second save as well as a missing one. Typed text is saved
    // trimmed, and blank text closes the field without a save.
    EXPECT_EQ(calls.saved, c.saved) << (c.typed ? c.typed : "(unchanged)") << static_cast<int>(c.end);
    EXPECT_EQ(host.find(".open-title-edit"), nullptr);
    EXPECT_NE(host.find(".open-title-text"), nullptr);
    if (c.end == End::Escape) {
      // Escape put the old title back: the next edit starts from it.
      host.click(host.get(".open-title-edit-btn"));
      EXPECT_EQ(host.get(".open-title-edit")->value, "Old title");
    }
  }
}

}  // namespace
}  // namespace tv
