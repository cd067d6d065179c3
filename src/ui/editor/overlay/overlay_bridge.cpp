/*
 * Turns messages from the overlay page into changes of the editor's state. run_overlay_bridge
 * receives each message, read_overlay_message checks it and gives it a type, and
 * apply_overlay_message either switches the step or edits the parameters through save_params.
 * Messages that fail the checks are dropped before they reach the state, and the loop goes on with
 * the next one.
 */
#include "ui/editor/overlay/overlay_bridge.h"

#include "base/log.h"
#include "ui/common/page_fields.h"

namespace tv {

namespace om = overlay_message;

namespace {

// Also serves as the object check for the helpers below, which call find() without one. The
// pointer refers into the message and is valid only while that lives.
const std::string* type_of(const base::json::Json& m) {
  if (!m.is_object()) return nullptr;
  auto it = m.find("type");
  if (it == m.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::string string_or_empty(const base::json::Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing kind, or one other than "watermark", makes the message count as one about a text
// overlay.
bool names_watermark(const base::json::Json& m) {
  auto it = m.find("kind");
  return it != m.end() && it->is_string() && it->get_ref<const std::string&>() == "watermark";
}

// The pointer refers into the given parameters' list, so it must be used before that list changes.
TextOverlay* overlay_with_id(ClipParameters& p, const std::string& id) {
  for (auto& t : p.text_overlays)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

std::optional<OverlayMessage> read_overlay_message(const base::json::Json& m) {
  const std::string* type = type_of(m);
  if (!type) return std::nullopt;
  if (*type == "subtitleClick") return om::SubtitleClick{};
  if (*type == "overlayClick") return om::OverlayClick{};
  if (*type == "stageClick") return om::StageClick{};
  if (*type == "subtitleDrag") {
    if (auto v = page_float32(m, "vertical_position")) return om::SubtitleDrag{*v};
    return std::nullopt;
  }
  if (*type == "overlayMove") {
    auto x = page_number(m, "x_pct");
    auto y = page_number(m, "y_pct");
    // A move needs both coordinates; one alone drops the message, so an overlay is never moved
    // along one axis with a made-up value for the other.
    if (!x || !y) return std::nullopt;
    return om::Move{names_watermark(m), string_or_empty(m, "id"), *x, *y};
  }
  if (*type == "overlayResize") {
    auto r = page_float32(m, "font_size_ratio");
    if (!r) return std::nullopt;
    return om::Resize{names_watermark(m), string_or_empty(m, "id"), *r};
  }
  return std::nullopt;
}

// Tries the message kinds in turn and returns at the first match. A stage click matches none and
// falls through to the end without effect.
void apply_overlay_message(const OverlayMessage& m, const EditorState& s) {
  if (std::holds_alternative<om::SubtitleClick>(m)) return s.step.set(EditorStep::Subtitles);
  if (std::holds_alternative<om::OverlayClick>(m)) return s.step.set(EditorStep::Assets);
  // Capturing by reference is sound here and below, because save_params runs the change before it
  // returns.
  if (const auto* d = std::get_if<om::SubtitleDrag>(&m))
    return save_params(s, [&](ClipParameters& p) { p.subtitles.slot(p.format).vertical_position = d->vertical_position; });
  if (const auto* mv = std::get_if<om::Move>(&m))
    return save_params(s, [&](ClipParameters& p) {
      if (mv->watermark) {
        // Only the slot of the current format changes, so the watermark keeps its place in the
        // other formats.
        p.watermarks.slot(p.format).x_pct = mv->x_pct;
        p.watermarks.slot(p.format).y_pct = mv->y_pct;
      } else if (TextOverlay* t = overlay_with_id(p, mv->id)) {
        t->x_pct = mv->x_pct;
        t->y_pct = mv->y_pct;
      }
    });
  if (const auto* r = std::get_if<om::Resize>(&m))
    return save_params(s, [&](ClipParameters& p) {
      if (r->watermark)
        p.watermarks.slot(p.format).font_size_ratio = r->font_size_ratio;
      else if (TextOverlay* t = overlay_with_id(p, r->id))
        t->font_size_ratio = r->font_size_ratio;
    });
}

rx::Task<void> run_overlay_bridge(rx::EvalHandle channel, EditorState state) {
  // An empty result from recv() ends the loop, and with it the task; an unreadable message does
  // not.
  while (auto message = co_await channel.recv())
    if (auto m = read_overlay_message(*message)) apply_overlay_message(*m, state);
  base::diag("editor-overlay", "recv err: the page script's channel closed");
}

}  // namespace tv
