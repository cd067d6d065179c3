#pragma once
// A clip made from words the user selected in the transcript view.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "clips/clip_record.h"

namespace tv {

// The passage the transcript page reports as selected.
struct TranscriptSelection {
  std::string text;  // never empty
  std::int64_t start_word = 0;
  std::int64_t end_word = 0;
  std::int64_t start_ms = -1;  // -1: the page gave none
  std::int64_t end_ms = -1;
  float bbox_top = 0, bbox_bottom = 0, bbox_left = 0, bbox_right = 0;
  float viewport_h = 0;
  bool operator==(const TranscriptSelection&) const = default;
};

// The selection of a page message {kind: "selection", ...}: missing or
// non-integer word indexes and times count as -1, missing box values as 0.
// Nothing for an empty text, a negative first word or a last word before the
// first (nothing selected).
std::optional<TranscriptSelection> selection_from_message(const base::json::Json& message);

// Creates the clip of the selection in the video (its uuid is the file's
// stem). A time the page could not give is taken from transcript.json: the
// start of the first selected word, the end of the last. Errors: "selection
// has no timing" when that is impossible, "video has no uuid", and those of
// create_clip.
base::Result<Clip> create_selection_clip(const std::filesystem::path& video,
                                              const TranscriptSelection& selection);

}  // namespace tv
