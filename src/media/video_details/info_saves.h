#pragma once
// Saving the info card's fields into the video's record, with the status
// line each save leaves.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

// "Title saved." or "Save failed: {why}"; nothing (status unchanged, nothing
// written) for a blank title.
std::optional<std::string> save_info_title(const std::filesystem::path& video, std::string_view text);

// "Invalid date", "Date saved.", "Save failed: {why}", or "" when the date is
// already stored; nothing when the video has no record. The change goes
// through the record's lock so a concurrent import stage update is kept.
std::optional<std::string> save_info_date(const std::filesystem::path& video, std::string_view text);

// "Notes saved." or "Save failed: {why}"; blank notes remove them.
std::string save_info_notes(const std::filesystem::path& video, std::string_view text);

}  // namespace tv
