#include "native_player/reconcile/overlay_window.h"

#include <cmath>

#include "base/json.h"
#include "base/log.h"
#include "native_player/reconcile/overlay_page.h"

namespace tv::player {

StageRect overlay_rect(const StageRect& stage, std::optional<float> crop_aspect) {
  StageRect r = stage;
  if (crop_aspect) {
    const double want = stage.h * static_cast<double>(*crop_aspect);
    const double w = std::isnan(want) ? stage.w : std::min(want, stage.w);
    r.x = stage.x + (stage.w - w) / 2;
    r.w = w;
  }
  return r;
}

namespace {

std::string describe_line(const base::json::Json& line) {
  std::string text = "?";
  std::int64_t start = 0, end = 0;
  if (line.is_object()) {
    if (auto w = line.find("words"); w != line.end() && w->is_array()) {
      std::string joined;
      for (const auto& word : *w) {
        if (word.is_object() && word.contains("text") && word["text"].is_string()) {
          if (!joined.empty()) joined += ' ';
          joined += word["text"].get<std::string>();
        }
      }
      if (!joined.empty()) text = joined;
      if (!w->empty() && (*w)[0].is_object()) {
        const auto& first = (*w)[0];
        const auto& last = w->back();
        if (first.contains("start_ms") && first["start_ms"].is_number()) start = first["start_ms"].get<std::int64_t>();
        if (last.is_object() && last.contains("end_ms") && last["end_ms"].is_number()) {
          end = last["end_ms"].get<std::int64_t>();
        }
      }
    }
  }
  return fmt::format("{}[{},{})", text, start, end);
}

}  // namespace

bool OverlayWindow::tick(const StageRect& stage, PlayerHandle* player, bool playing) {
  const std::int64_t now = clock_.mono_ms();
  if (!created_) {
    base::diag("overlay_window", "creating");
    host_.create_overlay(startup_overlay_page());
    created_ = true;
    loaded_at_ = now;
    shown_ = false;
    epoch_ = OVERLAY_EPOCH.load();
  }
  host_.place_overlay(overlay_rect(stage, desired_.desired_crop_aspect()));
  if (!shown_) {
    host_.show_overlay(true);
    shown_ = true;
  }
  if (const std::uint64_t e = OVERLAY_EPOCH.load(); e != epoch_) {
    epoch_ = e;
    base::diag("overlay_window", "soft-reset epoch={}", e);
    host_.run_overlay_script("window.overlayReset && window.overlayReset()");
    last_data_.reset();
    last_time_.reset();
    last_push_.reset();
  }
  // A page that loaded after the data and time were pushed never got them:
  // on a loaded machine the page can take seconds, and while editing nothing
  // unchanged is pushed again.
  if (const int loads = host_.overlay_loads(); loads != loads_seen_) {
    loads_seen_ = loads;
    last_data_.reset();
    last_time_.reset();
    last_push_.reset();
  }
  // Editing stops while a dropdown's backdrop is open: its closing click
  // must reach the page, not toggle play on the overlay.
  if (const bool editing = desired_.overlay_editing() && !desired_.stage().backdrop; editing != editing_) {
    host_.set_overlay_editing(editing);
    editing_ = editing;
  }
  const std::int64_t age = now - loaded_at_;
  const bool ready = age >= 250;
  if (ready && !was_ready_) base::diag("sub-timing", "overlay JS READY (html_loaded_at={}ms ago)", age);
  was_ready_ = ready;

  push_data(now);

  const std::string title = host_.overlay_title();
  if (title.rfind("TESSARVOLDE_SUB ", 0) == 0 && title != last_title_) {
    base::diag("overlay/sub", "{}", title.substr(16));
    last_title_ = title;
  }
  if (player) push_time(*player, now, playing);
  return ready;
}

void OverlayWindow::push_data(std::int64_t now) {
  auto text = desired_.desired_overlay_data();
  if (!text) return;
  const bool recent = now - loaded_at_ < 500;
  const bool changed = text != last_data_;
  // Unchanged data is sent again now and then for a page that missed it;
  // never while editing, where a push would drop a hover frame or a drag.
  if (!(changed || recent || !last_push_ || (!editing_ && now - *last_push_ >= 200))) return;
  if (changed) {
    auto parsed = base::json::parse(*text);
    if (!parsed) {
      // The text goes into a script: anything that is not JSON stays out.
      base::diag("overlay/data", "(unparseable json, {} bytes)", text->size());
      last_data_ = std::move(text);
      last_push_.reset();
      return;
    }
    const auto& j = *parsed;
    // The page draws new data at the last time it was given, which may be
    // older than the clock while nothing it showed moved: the time follows.
    marks_ = caption_marks(j);
    last_time_.reset();
    const base::json::Json* lines = nullptr;
    if (j.is_object() && j.contains("subs") && j["subs"].is_object() && j["subs"].contains("lines") &&
        j["subs"]["lines"].is_array()) {
      lines = &j["subs"]["lines"];
    }
    if (!lines) {
      base::diag("overlay/data", "no subs.lines");
    } else {
      base::diag("sub-timing", "overlay data loaded: lines={} FIRST={} last={}", lines->size(),
                 lines->empty() ? std::string("-") : describe_line(lines->front()),
                 lines->empty() ? std::string("-") : describe_line(lines->back()));
      for (std::size_t i = 0; i < lines->size(); ++i) {
        base::diag(fmt::format("overlay/data/line{}", i), "{}", describe_line((*lines)[i]));
      }
    }
  } else if (!last_push_) {
    return;  // unchanged text that did not parse: still nothing to push
  }
  host_.run_overlay_script("window.overlaySetData && window.overlaySetData(" + *text + ")");
  last_data_ = std::move(text);
  last_push_ = now;
}

void OverlayWindow::push_time(PlayerHandle& player, std::int64_t now, bool playing) {
  const std::int64_t clock = player.clock_ms();
  const std::int64_t t = playing ? clock - latency_ms_ : clock;
  const bool none = !last_time_ || *last_time_ == -9999;
  if ((none && std::llabs(t + 9999) > 9) || (!none && std::llabs(*last_time_ - t) > 9)) {
    // Each time is a script the overlay's web process runs: one that cannot
    // change the picture is not sent.
    if (!none && same_caption(marks_, *last_time_, t)) return;
    if (none) base::diag("sub-timing", "FIRST setCurrentMs({}) raw_clock={}", t, clock);
    // Each script is a round trip to the overlay's web process: the timing
    // readout's figures ride along with the time (the readout is drawn only
    // when the time moves), not in a script of their own on every tick.
    std::string script = fmt::format("window.setCurrentMs && window.setCurrentMs({})", t);
    const std::int64_t audio = player.av().audio_ms.load(), image = player.av().image_ms.load();
    if (audio >= 0 && image >= 0) {
      script = fmt::format("window.setAvSync && window.setAvSync({}, {}); {}", audio, image, script);
    }
    host_.run_overlay_script(script);
    if (!last_tick_log_ || now - *last_tick_log_ >= 500) {
      base::diag("overlay/tick", "ms={}", t);
      last_tick_log_ = now;
    }
    last_time_ = t;
  }
}

void OverlayWindow::hide() {
  if (created_ && shown_) {
    host_.show_overlay(false);
    shown_ = false;
  }
  if (editing_) {
    host_.set_overlay_editing(false);
    editing_ = false;
  }
}

}  // namespace tv::player
