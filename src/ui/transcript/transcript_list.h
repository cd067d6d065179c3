#pragma once
// The paragraphs of the transcript view. Each paragraph is a component whose
// props are the shared parse, its index and what it shows, so a render of
// the view with the same transcript skips every paragraph, and a check or a
// rename redraws only the paragraphs it touches.
//
// A long transcript goes into the page in steps: the first paragraphs (more
// than a screen holds) at once, the rest a few thousand words per turn of
// the loop, so the view shows at once instead of after the whole two hours
// are built and laid out. Once the last step is in, the search command goes
// to the page script again, so the words that came late are marked too.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "reactive/reactive.h"
#include "ui/transcript/transcript_content.h"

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
  bool operator==(const TranscriptListProps&) const = default;
};

// Words in the first step and in each later one.
inline constexpr std::size_t kFirstStepWords = 1500;
inline constexpr std::size_t kLaterStepWords = 4000;

// The end of the step starting at paragraph `from`: whole paragraphs until
// they hold at least `words` words (at least one paragraph).
std::size_t paragraphs_step_end(const TranscriptContent& content, std::size_t from, std::size_t words);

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
