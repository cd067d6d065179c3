#pragma once
// The caption generator's blocking work: the clip's whole transcript, the
// message that goes with the prompt, the model call and its log row.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "clips/subtitles_file.h"

namespace tv::share {

struct PostTextClip {
  std::string uuid;
  std::string video_uuid;
  std::string text;  // the clip's transcript text as stored with it
  std::uint64_t start_word = 0;
  std::uint64_t end_word = 0;
  std::filesystem::path video;  // the source video's file
};

// The subtitles' shown words in paragraphs (a gap over 1,999 ms ends one;
// past 900 bytes a sentence end does too), else the transcript's word range,
// else the clip's own text.
std::string transcript_from_subtitles(const SubtitlesFile& file);
std::string transcript_from_words_json(std::string_view transcript_json, std::uint64_t start_word,
                                       std::uint64_t end_word);
std::string full_transcript_for_clip(const PostTextClip& clip);

// The header of facts about the source video, a blank line, "Clip
// transcript:" and the transcript; the transcript alone without info.json.
std::string post_user_message(const std::filesystem::path& video, const std::string& transcript);

// The model call: system prompt and user message in, the reply out.
using ChatCall = std::function<base::Result<std::string>(std::string_view system, std::string_view user)>;
ChatCall real_post_chat();

// Assembles, asks and logs (post-prompt.json, on success and failure).
// Fails with "clip has no transcript text" without asking.
base::Result<std::string> generate_post_text(const PostTextClip& clip, const std::string& prompt,
                                             const ChatCall& chat);

}  // namespace tv::share
