#pragma once
// The text of a post sharing a clip, without a model: the clip's title, its
// most central sentence and up to three hashtags from its keyphrases, within
// the length the prompt asks for; followed by the transcript itself when the
// prompt wants it after a "---" line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace localbackend::language {

// The number of characters a prompt caps its text at ("under 280
// characters"), the smallest when it names several; nothing when it names
// none.
std::optional<std::size_t> asked_length(std::string_view prompt);

// Whether the prompt asks for the transcript verbatim after a "---" line.
bool asks_for_transcript(std::string_view prompt);

// The clip's transcript in the user message (after "Clip transcript:" when
// the message carries the video's details first).
std::string_view clip_transcript_of(std::string_view user_message);

// The caption: title, central sentence and hashtags, one a line, at most
// `max_chars` characters (hashtags go first, then the sentence is cut).
std::string post_caption(std::string_view transcript, std::size_t max_chars);

// The whole reply to a post-text request.
std::string post_text_for(std::string_view prompt, std::string_view user_message);

}  // namespace localbackend::language
