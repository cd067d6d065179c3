// The style element the root puts first: the three font faces in weight order
// with the embedded files, the sheets in their order; and in a real page, no
// rule dropped, the faces loaded from the embedded data and the text-field
// template applied.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/encoding.h"
#include "embedded/app_assets.h"
#include "page_fixture.h"
#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/root/stylesheet.h"

namespace tv {
namespace {

using base::json::Json;

TEST(Stylesheet, FontFacesCarryTheBuiltFilesInWeightOrder) {
  const std::string& text = font_face_text();
  const struct {
    const char* weight;
    const char* file;
  } faces[] = {{"400", "fonts/Inter-Regular.woff2"},
               {"500", "fonts/Inter-Medium.woff2"},
               {"700", "fonts/Inter-Bold.woff2"}};
  std::size_t at = 0;
  for (const auto& f : faces) {
    const std::string head =
        std::string("@font-face { font-family: 'Inter'; font-style: normal; font-weight: ") +
        f.weight + "; font-display: swap; src: url(data:font/woff2;base64,";
    const std::string tail = ") format('woff2'); }\n";
    ASSERT_EQ(text.compare(at, head.size(), head), 0) << f.weight;
    const std::size_t data = at + head.size();
    const std::size_t end = text.find(tail, data);
    ASSERT_NE(end, std::string::npos) << f.weight;
    const auto bytes = base::base64_decode(text.substr(data, end - data));
    ASSERT_TRUE(bytes.has_value()) << f.weight;
    const auto built = embedded::app_assets::find(f.file);
    ASSERT_TRUE(built.has_value()) << f.file;
    EXPECT_EQ(bytes->substr(0, 4), "wOF2") << f.file;
    EXPECT_EQ(*bytes, std::string(*built)) << f.file;
    at = end + tail.size();
  }
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(&font_face_text(), &text) << "built once per process";
}

TEST(Stylesheet, FacesThenSheetsInOrder) {
  const std::string& css = *global_stylesheet();
  ASSERT_EQ(css.rfind(font_face_text(), 0), 0u);
  std::size_t last = 0;
  for (const char* first_rule_of_sheet :
       {":root {", ".app {", ".bulk-bar {", ".three-col-nav {", ".dd {", ".login-screen {", ".restore-overlay {"}) {
    // At the start of a line: ".dd {" also ends ".workspace-switcher .dd {".
    const std::size_t at = css.find("\n" + std::string(first_rule_of_sheet));
    ASSERT_NE(at, std::string::npos) << first_rule_of_sheet;
    EXPECT_GT(at, last) << first_rule_of_sheet;
    last = at;
  }
  EXPECT_EQ(global_stylesheet().get(), global_stylesheet().get());
}

// The syncing dot's picture: an animated PNG that loops for ever (a play
// count of 0), so the dot keeps pulsing for as long as a sync runs.
TEST(Stylesheet, TheSyncPulseIsAnEndlessAnimatedPicture) {
  const std::string& text = picture_properties_text();
  const std::string head = "html { --sync-pulse: url(data:image/png;base64,";
  ASSERT_EQ(text.rfind(head, 0), 0u);
  const std::size_t end = text.find(')', head.size());
  ASSERT_NE(end, std::string::npos);
  const auto png = base::base64_decode(text.substr(head.size(), end - head.size()));
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const std::size_t actl = png->find("acTL");
  ASSERT_NE(actl, std::string::npos) << "a still picture would not pulse";
  const auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>((*png)[at + i]);
    return v;
  };
  EXPECT_GT(be32(actl + 4), 1u) << "frames";
  EXPECT_EQ(be32(actl + 8), 0u) << "plays";
}

// A ::before or ::after selected on every element (`*::after`, a bare
// `::before`) makes the engine resolve that box for each element the page
// adds: a transcript's jump to far words paid twice its style work for it.
TEST(Stylesheet, NoRuleMakesEveryElementResolveAGeneratedBox) {
  std::string css = *global_stylesheet();
  for (std::size_t open = css.find("/*"); open != std::string::npos; open = css.find("/*", open)) {
    const std::size_t close = css.find("*/", open + 2);
    css.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
  }
  for (const std::string pseudo : {":before", ":after"}) {
    for (std::size_t at = css.find(pseudo); at != std::string::npos; at = css.find(pseudo, at + 1)) {
      std::size_t start = at;
      if (start > 0 && css[start - 1] == ':') --start;
      while (start > 0 && css[start - 1] == '*') --start;
      const char before = start > 0 ? css[start - 1] : '{';
      const std::size_t line = css.rfind('\n', at);
      EXPECT_EQ(std::string_view(" \t\n,>+~{}(").find(before), std::string_view::npos)
          << css.substr(line == std::string::npos ? 0 : line + 1, at + pseudo.size() - line);
    }
  }
}

rx::El StyledField(rx::Cx&) {
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").cls("app").children(rx::el("input").id("field").attr("type", "text")));
}

class StylesheetPageTest : public desktop::testing::PageTest {};

TEST_F(StylesheetPageTest, TheRulesParseTheFacesLoadAndAFocusedFieldShowsItsBorder) {
  host_->runtime().mount(rx::component(StyledField, "StyledField"));
  ASSERT_TRUE(wait_for([&] { return js("!!document.getElementById('field')") == Json(true); }));
  // Every rule the sheets wrote survived parsing (WebKit drops what it cannot read).
  const Json rules = js(
      "(() => { const s = [...document.querySelectorAll('style')]"
      ".find(e => e.textContent.startsWith('@font-face')).sheet;"
      " window.__sheet = s; return s.cssRules.length; })()");
  EXPECT_GT(rules.get<int>(), 40);
  // The three faces load from the data they carry.
  js("window.__faces = null; document.fonts.load('400 12px Inter').then(() =>"
     " document.fonts.load('500 12px Inter')).then(() => document.fonts.load('700 12px Inter'))"
     ".then(() => { window.__faces = [...document.fonts].filter(f => f.family.replace(/['\"]/g, '')"
     " === 'Inter' && f.status === 'loaded').map(f => f.weight); }); true");
  ASSERT_TRUE(wait_for([&] { return !js("window.__faces").is_null(); }));
  EXPECT_EQ(js("window.__faces.sort().join(',')"), Json("400,500,700"));
  EXPECT_EQ(js("getComputedStyle(document.body).fontFamily.split(',')[0].replace(/['\"]/g, '')"),
            Json("Inter"));
  // An unshown window never holds the focus, so the focused look is read
  // from the rule that gives it.
  EXPECT_EQ(js("getComputedStyle(document.getElementById('field')).borderTopColor"),
            Json("rgb(28, 31, 38)"));
  EXPECT_EQ(js("[...window.__sheet.cssRules].find(r => r.selectorText && "
               "r.selectorText.startsWith('input:not([type=\"range\"])') && "
               "r.selectorText.endsWith(':focus, textarea:focus')).style.borderColor"),
            Json("var(--fg-muted)"));
  EXPECT_EQ(js("getComputedStyle(document.getElementById('field')).outlineStyle"), Json("none"));
}

rx::El SyncingDot(rx::Cx&) {
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").cls("chrome-footer chrome-footer-btn")
                      .child(rx::el("span").cls("ws-dot is-syncing")));
}

// An animated style on the dot made the page redraw the whole window at the
// display's rate while a sync ran; the picture pulses without one.
TEST_F(StylesheetPageTest, TheSyncingDotPulsesByItsPictureWithNoAnimatedStyle) {
  host_->runtime().mount(rx::component(SyncingDot, "SyncingDot"));
  ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.ws-dot')") == Json(true); }));
  EXPECT_EQ(js("document.getAnimations().length"), Json(0));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.ws-dot')).backgroundImage.slice(0, 27)"),
            Json("url(\"data:image/png;base64,"));
  js("window.__dot = null; const i = new Image(); i.onload = () => { window.__dot = i.naturalWidth; };"
     "i.onerror = () => { window.__dot = -1; };"
     "i.src = getComputedStyle(document.querySelector('.ws-dot')).backgroundImage.slice(5, -2); true");
  ASSERT_TRUE(wait_for([&] { return !js("window.__dot").is_null(); }));
  EXPECT_EQ(js("window.__dot"), Json(16)) << "drawn at twice its 8 px size";
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.ws-dot')).width"), Json("8px"));
}

// The spacing tokens are rems of the root's 16px, whatever size the body's
// text takes: a base size on the root would shrink every one of them.
TEST_F(StylesheetPageTest, TheFramesSpacingAndTheBodyTextTakeTheirTokens) {
  host_->runtime().mount(rx::component(StyledField, "StyledField"));
  ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.app')") == Json(true); }));
  const struct {
    const char* property;
    const char* element;
    const char* value;
  } cases[] = {
      {"columnGap", ".app", "8px"},
      {"paddingLeft", ".app", "8px"},
      {"paddingRight", ".app", "8px"},
      {"paddingBottom", ".app", "8px"},
      {"paddingTop", ".app", "32px"},
      {"fontSize", "html", "16px"},
      {"fontSize", "body", "14.4px"},  // --text-base, 0.9rem
      {"fontSize", "#field", "13.6px"},  // --text-sm, 0.85rem
  };
  for (const auto& c : cases)
    EXPECT_EQ(js(std::string("getComputedStyle(document.querySelector('") + c.element + "'))." +
                 c.property),
              Json(c.value))
        << c.element << " " << c.property;
}

rx::El LongImportsPane(rx::Cx&) {
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").style("display: flex; flex-direction: column; height: 300px;").child(
                      rx::el("div").cls("scenes-pane import-tasks-pane").child(
                          rx::el("div").cls("import-tasks").style("padding-bottom: 5000px;"))));
}

// The imports list is windowed inside the pane that scrolls it: without a
// panel that scrolls, a long list was cut off at the window's edge.
TEST_F(StylesheetPageTest, ALongImportsListScrollsInItsPane) {
  host_->runtime().mount(rx::component(LongImportsPane, "LongImportsPane"));
  ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.import-tasks')") == Json(true); }));
  EXPECT_EQ(js("(() => { const p = __tv.panelOf(document.querySelector('.import-tasks'));"
               " if (!p) return null; p.scrollTop = 1000; return [p.className, p.scrollTop]; })()"),
            Json::array({"scenes-pane import-tasks-pane", 1000}));
}

}  // namespace
}  // namespace tv
