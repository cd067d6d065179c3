/*
 * Stores one edited field of the info card at a time and turns the storage result into the line to
 * show. The title and notes savers share one wording helper for success and failure; the date
 * saver first sorts out the cases in which there was nothing to write.
 */
#include "media/video_details/info_saves.h"

#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/video_details/video_date.h"

namespace tv {
namespace {

std::string outcome(const base::Status& status, std::string_view saved) {
  if (status) return std::string(saved);
  return "Save failed: " + status.error().message();
}

}  // namespace

std::optional<std::string> save_info_title(const std::filesystem::path& video, std::string_view text) {
  const std::string_view title = base::text::trim(text);
  if (title.empty()) return std::nullopt;
  return outcome(set_video_title(video, title), "Title saved.");
}

std::optional<std::string> save_info_date(const std::filesystem::path& video, std::string_view text) {
  const auto midnight = parse_video_date(text);
  if (!midnight) return "Invalid date";
  // Set inside the callback, these tell apart two cases the status does not spell out: the
  // callback never ran, or it found the same date already there. Both are tested before the status
  // is.
  bool found = false;
  bool changed = false;
  const base::Status status = update_video_info(video, [&](VideoInfo& info) {
    found = true;
    // Must be compared before the assignment below, which would make the two values equal.
    changed = info.imported_at_unix != *midnight;
    info.imported_at_unix = *midnight;
    return changed;
  });
  if (!found) return std::nullopt;
  if (!changed) return std::string();
  return outcome(status, "Date saved.");
}

std::string save_info_notes(const std::filesystem::path& video, std::string_view text) {
  return outcome(set_private_notes(video, text), "Notes saved.");
}

}  // namespace tv
