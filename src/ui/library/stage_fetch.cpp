/*
 * Keeps the state of one stage's download in step with the path it shows, and words its outcome. A
 * path change replaces the whole state, and a fetch's end is then matched against the current
 * path, so a late result for an earlier video leaves the state alone.
 */
#include "ui/library/stage_fetch.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.h"

namespace tv {

namespace fs = std::filesystem;

void stage_path_changed(StageFetch& stage, const std::optional<fs::path>& path) {
  // Setting the same path again must keep a running fetch's progress and error.
  if (stage.path == path) return;
  stage = StageFetch{.path = path};
}

bool apply_fetch_end(StageFetch& stage, const fs::path& fetched,
                     const std::optional<base::Status>& result) {
  // A stage with no path also compares unequal here.
  if (stage.path != fetched) return false;
  stage.fetching = false;
  stage.progress.reset();
  if (!result) {
    base::diag("video-stage", "fetch join error: worker failed");
    stage.error = "Couldn't download this video.";
  } else if (!result->ok()) {
    base::diag("video-stage", "fetch cloud video failed: {}", result->error().chain());
    stage.error = fetch_failure_text(result->error());
  }
  return true;
}

std::string fetch_failure_text(const base::Error& error) {
  const std::string& top = error.message();
  auto has = [&](const char* s) { return top.find(s) != std::string::npos; };
  // The match is case-sensitive and the first hit wins, so a message with both "404" and "Offline"
  // reads as not available.
  if (has("404") || has("not found")) return "This video isn't available in the cloud.";
  if (has("Offline") || has("reach Tessarvolde"))
    return "Offline \u2014 can't download this video right now.";
  return "Couldn't download this video from the cloud.\n" + error.chain();
}

FetchOverlayText fetch_overlay_text(const std::optional<FetchBytes>& progress) {
  // A zero total counts as unknown, which also keeps the division below from being 0 / 0.
  if (!progress || progress->total == 0) return {"Downloading from cloud\u2026", std::nullopt};
  const double done = static_cast<double>(progress->done);
  const double total = static_cast<double>(progress->total);
  // Only the percent is clamped, not the megabytes. For 1500000 of 4000000 bytes the bar gets 37.5
  // and the text says 38%.
  const float pct = static_cast<float>(std::clamp(done / total * 100.0, 0.0, 100.0));
  return {fmt::format("Downloading from cloud \u2014 {:.0f}% \u00b7 {:.1f} / {:.1f} MB", pct,
                      done / 1e6, total / 1e6),
          pct};
}

}  // namespace tv
