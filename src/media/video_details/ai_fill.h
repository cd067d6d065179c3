#pragma once
// "Ask AI to fill": the backend looks up a video's real title, date and notes
// from the beginning of its transcript and the title it shows now, and what
// comes back is stored in the video's record.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace tv {

// The reply; every field is optional and null counts as absent.
struct GrokFillResponse {
  std::optional<std::string> title;
  std::optional<std::string> date;  // year-month-day
  std::optional<std::string> notes;
  std::optional<std::string> error;  // set: nothing is saved
};

void read_json(const base::json::Obj& o, GrokFillResponse& r);

// One call (up to 150 s), logged to logs.json as a "grok_fill" row; then the
// title, the date (as imported_at_unix, midnight UTC) and the notes are
// stored, each when the reply has a non-blank one. Errors, as the info card
// shows them: "transcript not available for this video", "could not launch
// curl for grok-fill", "grok-fill failed: ...", "grok-fill returned HTTP ...",
// "parse grok-fill response (raw: ...)", "grok-fill API error: ...", and
// "save title", "save date", "save notes" over the storage error.
base::Status ai_fill_video_info(const std::filesystem::path& video, std::string_view title_hint);

}  // namespace tv
