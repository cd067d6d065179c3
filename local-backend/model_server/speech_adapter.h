#pragma once
// A transcription by the named OpenAI-compatible speech server: the upload
// posted to {url}/audio/transcriptions, the reply read in any of the shapes
// servers give (top-level words, words inside each segment, segments only)
// and turned into timed words.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "model_server/settings.h"
#include "transcription/speech_recognizer.h"

namespace localbackend {

struct ServerTranscript {
  // Whole milliseconds, rising, not overlapping, inside the audio when its
  // duration is known.
  std::vector<RecognisedWord> words;
  std::optional<std::string> language;  // a code ("en"), as detected or given
  std::optional<double> language_probability;
  std::optional<double> duration_s;
  bool spread_over_segments = false;  // times estimated from segments
};

// The transcript in a verbose_json reply; an error for a reply of no known
// shape.
base::Result<ServerTranscript> transcript_of_reply(const base::json::Json& reply);

// Posts the audio; `language` is the program's code ("en_us") when it gave one.
base::Result<ServerTranscript> transcribe_through_server(const std::filesystem::path& audio,
                                                         const std::optional<std::string>& language,
                                                         const ServerEndpoint& server,
                                                         const ServerLimits& limits);

}  // namespace localbackend
