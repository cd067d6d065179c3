/*
 * Loads a video's transcript and speaker labels as shared, read-only objects. Each loader asks its
 * own cache by file path, and the file is read and parsed only when the cache has no entry with
 * the current stamp. Parsing also picks the state the view draws.
 */
#include "ui/transcript/transcript_content.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"
#include "media/transcript_export/transcript_doc_reader.h"
#include "media/transcript_file.h"
#include "ui/transcript/parsed_file_cache.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// A video or two open one after the other, with their speakers.
constexpr std::size_t kCachedFiles = 4;

std::shared_ptr<const TranscriptContent> with_state(TranscriptState state) {
  auto c = std::make_shared<TranscriptContent>();
  c->state = state;
  return c;
}

}  // namespace

// The content is shared as const, so call_once guards the lazy fill against simultaneous first
// calls. Entry i matches doc.words[i], and the reference lasts as long as the content.
const std::vector<std::string>& TranscriptContent::lower_words() const {
  std::call_once(lower_once_, [this] {
    lower_.reserve(doc.words.size());
    for (const TranscriptWord& w : doc.words) lower_.push_back(base::text::to_lower(w.w));
  });
  return lower_;
}

std::shared_ptr<const TranscriptContent> parse_transcript_content(std::string_view bytes) {
  auto read = read_transcript_json(bytes);
  if (!read) return with_state(TranscriptState::Unparsable);
  auto c = std::make_shared<TranscriptContent>();
  c->doc = std::move(read->doc);
  // This state returns before ranges and speakers are filled, so both stay empty.
  if (c->doc.paragraphs.empty()) {
    c->state = TranscriptState::PlainText;
    c->text = std::move(read->text);
    // The words stay: the player's captions read them without paragraphs.
    c->doc.paragraphs.clear();
    return c;
  }
  c->state = TranscriptState::Full;
  c->ranges = paragraph_word_ranges(c->doc);
  c->speakers = paragraph_speakers(c->doc);
  return c;
}

std::shared_ptr<const TranscriptContent> load_transcript_content(const fs::path& video) {
  static ParsedFileCache<TranscriptContent> cache(kCachedFiles);
  return cache.get(transcript_json_path(video), [](const fs::path& path) {
    auto bytes = base::read_file(path);
    if (!bytes) return with_state(TranscriptState::NotReady);
    // An unparsable result is kept as well, so a broken file is not parsed again on each draw.
    return parse_transcript_content(*bytes);
  });
}

std::shared_ptr<const SpeakerLabels> load_speaker_labels(const fs::path& video) {
  static ParsedFileCache<SpeakerLabels> cache(kCachedFiles);
  // The cache is keyed by the speakers file while the reader takes the video. Capturing video by
  // reference works because get calls the loader before it returns.
  return cache.get(speakers_json_path(video), [&video](const fs::path&) {
    return std::make_shared<const SpeakerLabels>(read_speaker_labels(video));
  });
}

}  // namespace tv
