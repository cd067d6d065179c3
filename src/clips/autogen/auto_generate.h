#pragma once
// Automatic clip generation: once a video has its transcript, the language
// model names its clip-worthy passages, each is snapped to transcript words,
// a clip is created for every span of at least four seconds, the new clips
// are titled, a summary row goes to logs.json and the "clips" and
// "clip_titles" import stages are set.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/autogen/clip_gen_event.h"
#include "clips/autogen/snap.h"

namespace tv {

// A snapped span shorter than this is not made into a clip.
inline constexpr std::int64_t kMinClipMs = 4000;

// The run's view of transcript.json.
struct SlimTranscript {
  std::string text;
  std::vector<SlimWord> words;  // indexes are the clips' word indexes
};

// Words are the elements of "words" that are objects with a non-empty "w";
// "s" and "e" count only as integers. Errors: "transcript.words missing",
// "transcript has no words". Without a "text" string the words' texts joined.
base::Result<SlimTranscript> read_slim_transcript(const base::json::Json& transcript);

// Creates the clip of words start_word..end_word; true when it was created.
// A failure is logged as "[clip-autogen] create_clip err: ...".
bool create_clip_from_words(const std::filesystem::path& video, std::string_view video_uuid,
                            std::size_t start_word, std::size_t end_word, std::int64_t start_ms,
                            std::int64_t end_ms, const std::vector<SlimWord>& words);

// The whole run, on the calling thread (it blocks for the model calls).
// Events go to `reporter`, which is released when the run ends.
void auto_generate_clips(const std::filesystem::path& video, ClipGenReporter reporter);

}  // namespace tv
