#pragma once
// Turning what the user picked in the transcript view into a clip request:
// the floating button beside a text selection, and checked paragraphs.

#include <cstddef>
#include <optional>
#include <set>
#include <string>

#include "clips/selection_clip.h"
#include "media/transcript_export/transcript_paragraphs.h"

namespace tv {

// Whether the selection can become a clip: words in order and some text.
bool selection_is_clip(const std::optional<TranscriptSelection>& selection);

// "Create clip ({n} words)".
std::string floating_button_label(const TranscriptSelection& selection);

// The fixed-position style of the floating button: centred over the
// selection, 44 px above it (never closer than 8 px to the viewport's top)
// when there is no more room below than above, else 8 px below it (never past
// 44 px from the viewport's bottom). Page-reported boxes may hold anything:
// a value that is not a number never reaches the style.
std::string floating_button_style(const TranscriptSelection& selection);

// "Create clip from 1 paragraph" / "Create clip from {n} paragraphs".
std::string paragraphs_button_label(std::size_t checked);

// The words from the first checked paragraph's range to the end of the last
// one's, unchecked paragraphs between them included; nothing when a checked
// index is past the paragraphs or the span holds no word.
std::optional<TranscriptSelection> checked_paragraphs_selection(const TranscriptDoc& doc,
                                                                const std::set<std::size_t>& checked);

}  // namespace tv
