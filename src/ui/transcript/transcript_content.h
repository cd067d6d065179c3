#pragma once
// The open video's transcript as the transcript view draws it: which of its
// states the file puts the view in, its words (also what the player's
// captions show), and for the full view the paragraphs, word ranges and
// speaker numbers. Loaded through a cache, so an
// unchanged file is parsed once however often the view is drawn.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/library/video_info.h"
#include "media/transcript_export/transcript_paragraphs.h"

namespace tv {

enum class TranscriptState {
  NotReady,    // transcript.json missing or unreadable
  Unparsable,  // not JSON
  PlainText,   // no paragraphs: only the `text` member
  Full,
};

struct TranscriptContent {
  TranscriptState state = TranscriptState::NotReady;
  std::string text;  // the plain-text state's `text`
  TranscriptDoc doc;
  std::vector<WordRange> ranges;     // one per paragraph
  std::vector<SpeakerKey> speakers;  // one per paragraph

  // The words lower-cased, made on the first search and kept with the parse.
  const std::vector<std::string>& lower_words() const;

 private:
  mutable std::once_flag lower_once_;
  mutable std::vector<std::string> lower_;
};

// The state and content of the bytes of a transcript.json.
std::shared_ptr<const TranscriptContent> parse_transcript_content(std::string_view bytes);

// transcript.json of `video`, parsed again only when the file changed.
std::shared_ptr<const TranscriptContent> load_transcript_content(const std::filesystem::path& video);

// speakers.json of `video` (empty when missing or damaged), read again only
// when the file changed.
std::shared_ptr<const SpeakerLabels> load_speaker_labels(const std::filesystem::path& video);

}  // namespace tv
