#pragma once
// The paragraphs of the transcript view. Each paragraph is a component whose
// props are the shared parse, its index and what it shows, so a render of
// the view with the same transcript skips every paragraph, and a check or a
// rename redraws only the paragraphs it touches.
//
// Only the paragraphs in view and about a screen on each side are in the page
// (a two-hour transcript holds 20,000 words); the page script marks the
// spoken word and the matches as they enter, and asks for a word it must
// show when it is not in the page (see TranscriptReveal).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "reactive/reactive.h"
#include "ui/transcript/transcript_content.h"
#include "ui/transcript/transcript_sync.h"

namespace tv {

struct TranscriptListProps {
  std::shared_ptr<const TranscriptContent> content;
  std::shared_ptr<const SpeakerLabels> labels;
  std::filesystem::path video;
  std::optional<std::string> editing_speaker;
  std::set<std::uint64_t> checked;
  rx::Signal<std::optional<std::string>> editing_cell;
  rx::Signal<std::set<std::uint64_t>> checked_cell;
  // The page script and the command of the current search.
  rx::Signal<std::optional<rx::EvalHandle>> sync_script;
  base::json::Json search_command;
  // The page script's last ask for a word to be brought into view.
  rx::Signal<TranscriptReveal> reveal;
  bool operator==(const TranscriptListProps&) const = default;
};

// Words in the paragraphs drawn before the page has measured any. They only
// have to fill the screen (a full-height window shows about 400 words);
// every word more is built, sent and laid out before the view shows at all.
inline constexpr std::size_t kFirstStepWords = 600;

// The end of the step starting at paragraph `from`: whole paragraphs until
// they hold at least `words` words (at least one paragraph).
std::size_t paragraphs_step_end(const TranscriptContent& content, std::size_t from, std::size_t words);

// The paragraph holding word `word`; none for a word outside every paragraph.
std::optional<std::size_t> paragraph_of_word(const TranscriptContent& content, std::size_t word);

rx::El TranscriptList(rx::Cx& cx, const TranscriptListProps& props);

// The speaker name field: commits on Enter or leaving the field, cancels on
// Escape. Props in this order: the shown name, the raw key, the video, the
// cell of the speaker being edited, whether the field takes the focus.
struct SpeakerEditInputProps {
  std::string label;
  std::string speaker_key;
  std::filesystem::path video;
  rx::Signal<std::optional<std::string>> editing;
  bool focus = true;
  bool operator==(const SpeakerEditInputProps&) const = default;
};
rx::El SpeakerEditInput(rx::Cx& cx, const SpeakerEditInputProps& props);

// Stores the name (a blank one removes it) and closes the editor whatever
// happened; a failure is logged and the old name stays.
void commit_speaker_name(const std::filesystem::path& video, const std::string& key,
                         const std::string& text,
                         const rx::Signal<std::optional<std::string>>& editing);

}  // namespace tv
