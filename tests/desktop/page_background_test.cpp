// Before the page paints, the window shows the page's own background: the
// web view draws nothing of its own and the window takes the stylesheet's
// colour.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/gtk/page_background.h"
#include "desktop/stylesheet_colour.h"
#include "page_fixture.h"

namespace tv::desktop::testing {
namespace {

TEST(StylesheetColour, FindsAWholeCustomPropertyName) {
  const std::string css =
      ":root {\n  --x-bg: red;\n  --bg-raised: #222;\n  --bg : #111214 ;\n  --fg:#eee}\n"
      "body { --bg: blue; }";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"--bg", "#111214"},  // the first whole declaration, trimmed
      {"--fg", "#eee"},     // ended by the closing brace
      {"--bg-raised", "#222"}, {"--x-bg", "red"}, {"--missing", std::nullopt},
      {"bg", std::nullopt},  // a name's tail is no name
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(css_custom_property(css, name), value) << name;
  EXPECT_EQ(css_custom_property("--bg:;", "--bg"), std::nullopt);
  EXPECT_EQ(css_custom_property("--bg: #000", "--bg"), "#000");
}

// Reads the window's background colour as the toolkit resolves it.
GdkRGBA window_background(GtkWidget* window) {
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  GdkRGBA* colour = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &colour,
                        nullptr);
  GdkRGBA out = colour ? *colour : GdkRGBA{};
  if (colour) gdk_rgba_free(colour);
  return out;
}

using FirstPaint = PageTest;

TEST_F(FirstPaint, TheWebViewIsTransparentAndTheWindowTakesThePagesColour) {
  GdkRGBA view_bg{1, 1, 1, 1};
  webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(host_->widget()), &view_bg);
  EXPECT_EQ(view_bg.alpha, 0.0);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ASSERT_TRUE(paint_window_background(GTK_WINDOW(window), "#111214"));
  const GdkRGBA bg = window_background(window);
  EXPECT_NEAR(bg.red, 0x11 / 255.0, 1e-6);
  EXPECT_NEAR(bg.green, 0x12 / 255.0, 1e-6);
  EXPECT_NEAR(bg.blue, 0x14 / 255.0, 1e-6);
  EXPECT_EQ(bg.alpha, 1.0);

  // A value that is not a colour changes nothing (and is no CSS to inject).
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const GdkRGBA theme = window_background(other);
  EXPECT_FALSE(paint_window_background(GTK_WINDOW(other), "red; } * { color: blue"));
  const GdkRGBA after = window_background(other);
  EXPECT_TRUE(gdk_rgba_equal(&theme, &after));
  gtk_widget_destroy(other);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tv::desktop::testing
