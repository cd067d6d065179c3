#include "ui/editor/overlay/overlay_stack.h"

#include <optional>
#include <string>

#include "base/json.h"
#include "native_player/reconcile/caption_marks.h"
#include "reactive/reactive.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"
#include "ui/editor/editor_scripts.h"
#include "ui/editor/overlay/overlay_bridge.h"
#include "ui/player/stage_wishes.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

constexpr const char* kBlankDocument =
    "<!doctype html><meta name=\"color-scheme\" content=\"light dark\">"
    "<style>html,body{background:transparent;margin:0}</style><body></body>";

std::string overlay_data_text(const EditorShared& s) {
  const ClipParameters& p = s.state.params.read();
  render::OverlayData data = render::build_overlay_data(p, s.subtitles.read().lines);
  data.clip_end_ms = window_end_ms(p, s.state.clip.read().clip);
  data.debug_timing = s.state.debug_timing.read();
  return render::serialize_overlay_data(data);
}

// Longer than the gap between most spoken words, so the bar waits for the
// next word's caption instead of drawing a frame of its own just before.
constexpr std::int64_t kBarLagMs = 400;

}  // namespace

std::string overlay_relay_script() {
  std::string script = editor_script("overlay-relay.js");
  const std::string literal = base::json::Json(render::overlay_document("")).dump();
  constexpr std::string_view kSlot = "__OVERLAY_DOCUMENT_JSON__";
  if (auto at = script.find(kSlot); at != std::string::npos) script.replace(at, kSlot.size(), literal);
  return script;
}

El OverlayStack(rx::Cx& cx, const OverlayStackProps& p) {
  const EditorShared& s = p.shared;
  auto started = cx.cell<bool>(false);
  if (!*started) {
    *started = true;
    static const std::string relay = overlay_relay_script();
    cx.spawn(run_overlay_bridge(cx.eval(relay), s.state));
  }
  // The player's overlay view lies over the video and is what the user
  // points at: while this stack is mounted it edits, and its page's messages
  // take the same way as the iframe's.
  auto on_stage_click = p.on_stage_click;
  cx.effect([s, on_stage_click] {
    stage_wishes().set_overlay_editing([state = s.state, on_stage_click](const std::string& json) {
      auto parsed = base::json::parse(json);
      if (!parsed) return;
      auto m = read_overlay_message(*parsed);
      if (!m) return;
      if (std::holds_alternative<overlay_message::StageClick>(*m)) {
        if (on_stage_click) on_stage_click();
        return;
      }
      apply_overlay_message(*m, state);
    });
    return [] { stage_wishes().set_overlay_editing(nullptr); };
  });
  auto self = cx.handle();
  // What the page was given: it is sent a time only when its picture can
  // change (a playing clip's clock would be a script thirty times a second).
  struct Sent {
    player::CaptionMarks marks = player::every_time_marks();
    std::optional<std::int64_t> ms;
  };
  auto sent = cx.cell<Sent>();
  auto send_time = [s, self, sent](std::int64_t ms) {
    self.run_script("if (window.setCurrentMs) window.setCurrentMs(" + std::to_string(ms) + ");");
    sent->ms = ms;
    s.caption_ms.set(ms);
  };
  // The overlay data is JSON: a valid script expression as it stands.
  cx.effect([s, self, sent, send_time] {
    const std::string text = overlay_data_text(s);
    self.run_script("if (window.overlaySetData) window.overlaySetData(" + text + ");");
    const auto parsed = base::json::parse(text);
    sent->marks = parsed ? player::caption_marks(*parsed) : player::every_time_marks();
    // The page draws new data at the last time it got, which may lag the
    // clock by as long as nothing it showed moved.
    send_time(s.current_source_ms.peek());
  });
  cx.effect([s, sent, send_time] {
    const std::int64_t ms = s.current_source_ms.read();
    if (!sent->ms || !player::same_caption(sent->marks, *sent->ms, ms)) {
      send_time(ms);
      return;
    }
    // Where no caption changes, the bar still moves: a frame of its own.
    const std::int64_t shown = s.caption_ms.peek();
    if (ms < shown || ms - shown >= kBarLagMs) s.caption_ms.set(ms);
  });
  return el("iframe").id("overlay-iframe").cls("editor-overlay-iframe").attr("srcdoc", kBlankDocument);
}

El overlay_stack(const EditorShared& shared, const RootCells&, rx::Callback<void()> on_stage_click) {
  return rx::component(OverlayStack, OverlayStackProps{shared, std::move(on_stage_click)}, "OverlayStack");
}

}  // namespace tv
