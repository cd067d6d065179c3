#include "ui/player/player_overlay.h"

#include <algorithm>
#include <vector>

#include "clips/clip_params.h"
#include "clips/subtitle_lines.h"
#include "render/overlay_data.h"
#include "ui/transcript/transcript_content.h"

namespace tv {

std::string library_overlay_data(const std::optional<std::filesystem::path>& video,
                                 std::int64_t duration_ms, bool subtitles_on, bool debug_timing) {
  if (!subtitles_on && !debug_timing) return "null";
  std::vector<SubtitleLine> lines;
  if (subtitles_on && video) {
    // The transcript view's parse, kept while the file stays the same: the
    // player mounts with the view, and a second parse of a long transcript
    // would double the cost of opening it.
    const auto content = load_transcript_content(*video);
    lines = group_words_into_lines(
        transcript_words_in_window(content->doc.words, 0, std::max<std::int64_t>(duration_ms, 1)));
  }
  ClipParameters params = default_clip_params();
  SubtitleParams& s = params.subtitles.slot(ExportFormat::Horizontal);
  s.style = "plain";
  s.text_color = "#ffffff";
  s.font_weight = 600;
  s.font_size_ratio = 0.045f;
  s.background_color = "#000000";
  s.background_opacity = 0.5f;
  s.background_mode = "text";
  s.background_radius = 6;
  s.shadow_type = "off";
  s.glow = "off";
  s.word_highlight = "none";
  s.text_transform = "none";
  render::OverlayData data = render::build_overlay_data(params, lines);
  data.debug_timing = debug_timing;
  try {
    return render::serialize_overlay_data(data);
  } catch (...) {
    return "null";
  }
}

}  // namespace tv
