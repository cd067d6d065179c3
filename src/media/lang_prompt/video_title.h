#pragma once
// A short title for a video from its transcript, written by the language
// model in the video's language, and the cleaner of title replies that the
// clip titles share.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

namespace video_title {

inline constexpr std::size_t kMaxTitleChars = 120;

// Trims, drops a leading "Title:" label (three spellings), quote marks at
// both ends, everything after the first line, and cuts to 120 characters.
// May return "".
std::string clean(std::string_view reply);

// The prompt document for a language: "fr", "de" and "es" exactly (two
// bytes, case-sensitive) have their own; anything else gets English, which
// asks for the transcript's own language.
std::string_view prompt_document(std::optional<std::string_view> language);

}  // namespace video_title

// Asks for a title from the first 2500 characters of the transcript text and
// stores it as the video's title; true when stored. Every failure is logged
// and ends it.
bool generate_title_after_transcribe(const std::filesystem::path& video);

// The same, saying why a title the model was asked for did not come: an
// error in words (the model server's failure, an answer with no title, a
// failed save). False without an error when there was nothing to title
// (no transcript, no words).
base::Result<bool> title_video_from_transcript(const std::filesystem::path& video);

}  // namespace tv
