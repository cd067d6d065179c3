// The checks on synced strings before they reach inline CSS: the input as
// one candidate value of every checked field, and as a saved styles
// document whose looks the samples draw. A value that passes never holds a
// character that could end its declaration or open another construct.
#include <string_view>

#include "clips/css_checks.h"
#include "clips/saved_presets.h"
#include "clips/style_catalogue.h"
#include "fuzz/support/fuzz_support.h"

namespace {

bool plain(std::string_view v) { return v.find_first_of(";{}()<>\\:/\n\r\t@!") == std::string_view::npos; }

void check_drawn(const tv::SubtitleParams& look) {
  const tv::SubtitleParams drawn = tv::drawable_look(look);
  tv::fuzz::require(tv::is_css_colour(drawn.text_color) && plain(drawn.text_color), "text colour checked");
  tv::fuzz::require(tv::is_css_colour(drawn.outline_color) && plain(drawn.outline_color),
                    "outline colour checked");
  tv::fuzz::require(tv::is_css_font_family(drawn.font_family) && plain(drawn.font_family),
                    "font family checked");
  tv::fuzz::require(tv::is_one_of(drawn.text_align, {"left", "center", "right"}), "alignment checked");
  tv::fuzz::require(tv::is_one_of(drawn.text_transform, {"none", "uppercase"}), "transform checked");
  const auto colour = tv::parse_word_highlight(drawn.word_highlight).second;
  tv::fuzz::require(tv::is_css_colour(colour) && plain(colour), "highlight colour checked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (tv::is_css_colour(text)) tv::fuzz::require(plain(text), "an accepted colour is plain");
  if (tv::is_css_font_family(text)) tv::fuzz::require(plain(text), "an accepted family is plain");
  tv::fuzz::require(plain(tv::drawable_overlay_colour(text)), "overlay colour drawn plain");
  tv::fuzz::require(plain(tv::drawable_watermark_font(text)), "watermark font drawn plain");

  tv::SubtitleParams look;
  look.style = std::string(text);
  look.text_color = look.outline_color = look.font_family = look.text_align = look.text_transform =
      std::string(text);
  look.word_highlight = "color:" + std::string(text);
  check_drawn(look);

  if (auto doc = base::json::read_record<tv::CustomStylesDoc>(text); doc.ok())
    for (const tv::CustomSubtitleStyle& s : doc->styles) check_drawn(s.params);
  return 0;
}
