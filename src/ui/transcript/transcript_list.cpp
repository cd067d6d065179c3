#include "ui/transcript/transcript_list.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "reactive/window_list.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

struct ParagraphProps {
  std::shared_ptr<const TranscriptContent> content;
  std::size_t index = 0;
  std::string name;  // display name
  bool editing = false;
  bool focus_edit = false;  // this paragraph's name field takes the focus
  bool checked = false;
  std::filesystem::path video;
  rx::Signal<std::optional<std::string>> editing_cell;
  rx::Signal<std::set<std::uint64_t>> checked_cell;
  std::shared_ptr<std::optional<std::size_t>> clicked;  // the paragraph whose name was clicked
  bool operator==(const ParagraphProps&) const = default;
};

El paragraph_words(const TranscriptDoc& doc, WordRange range) {
  std::vector<El> spans;
  spans.reserve(range.end > range.first ? range.end - range.first : 0);
  for (std::size_t i = range.first; i < range.end && i < doc.words.size(); ++i) {
    const TranscriptWord& w = doc.words[i];
    std::string text;
    text.reserve(w.w.size() + 1);
    text += w.w;
    text += ' ';
    spans.push_back(el("span")
                        .id("w-" + std::to_string(i))
                        .cls("word")
                        .attr("data-s", std::to_string(w.s))
                        .text(text));
  }
  return el("div").cls("transcript-text").children_list(std::move(spans));
}

El TranscriptParagraphRow(rx::Cx&, const ParagraphProps& p) {
  const TranscriptContent& c = *p.content;
  const WordRange range = c.ranges[p.index];
  const std::string& key = c.speakers[p.index].key;

  El speaker;
  if (p.editing) {
    speaker = rx::component(SpeakerEditInput,
                            SpeakerEditInputProps{p.name, key, p.video, p.editing_cell, p.focus_edit},
                            "SpeakerEditInput");
  } else {
    auto editing = p.editing_cell;
    speaker = el("span")
                  .cls("transcript-speaker")
                  .attr("title", "Click to rename")
                  .text(p.name)
                  .on("click", [editing, key, clicked = p.clicked, index = p.index](rx::Event&) {
                    *clicked = index;
                    editing.set(key);
                  });
  }

  const std::uint64_t index = p.index;
  auto checked = p.checked_cell;
  const std::int64_t play_at = range.first < c.doc.words.size() ? c.doc.words[range.first].s : 0;
  El controls = el("div").cls("transcript-para-controls").children(
      el("input")
          .cls("transcript-para-checkbox")
          .attr("type", "checkbox")
          .checked(p.checked)
          .on("click",
              [checked, index](rx::Event& e) {
                // The paragraph's own handlers must not see the click.
                e.stop_propagation();
                auto set = checked.write();
                if (!set->erase(index)) set->insert(index);
              }),
      el("button")
          .cls("transcript-para-play")
          .attr("title", "Play from here")
          .attr("data-s", std::to_string(play_at))
          .text("▶"));

  return el("div")
      .cls(p.checked ? "transcript-para is-selected" : "transcript-para")
      .children(el("div").cls("transcript-para-aside").children(std::move(speaker), std::move(controls)),
                paragraph_words(c.doc, range));
}

}  // namespace

void commit_speaker_name(const std::filesystem::path& video, const std::string& key,
                         const std::string& text,
                         const rx::Signal<std::optional<std::string>>& editing) {
  // Escape closes the field first; the blur its removal may still bring must
  // not save what was cancelled.
  if (editing.peek() != key) return;
  if (auto saved = save_speaker_label(video, key, text); !saved)
    base::diag("speakers", "save sidecar for {} failed: {}", video.string(), saved.error().chain());
  editing.set(std::nullopt);
}

El SpeakerEditInput(rx::Cx& cx, const SpeakerEditInputProps& p) {
  auto video = p.video;
  auto key = p.speaker_key;
  auto editing = p.editing;
  UncontrolledInputProps field;
  field.initial_value = p.label;
  field.input_type = "text";
  field.cls = "transcript-speaker-edit";
  field.autofocus = p.focus;
  field.spellcheck = false;
  field.on_commit = cx.callback<void(std::string)>(
      [video, key, editing](std::string text) { commit_speaker_name(video, key, text, editing); });
  field.on_escape = cx.callback<void()>([editing] { editing.set(std::nullopt); });
  return rx::component(UncontrolledInput, std::move(field), "UncontrolledInput");
}

std::size_t paragraphs_step_end(const TranscriptContent& c, std::size_t from, std::size_t words) {
  const std::size_t total = c.ranges.size();
  std::size_t end = from, taken = 0;
  while (end < total && (end == from || taken < words)) {
    const WordRange r = c.ranges[end++];
    taken += r.empty() ? 0 : r.end - r.first;
  }
  return end;
}

namespace {

// A paragraph's height relative to the others': its characters, plus what
// its speaker column and padding take whatever it holds (about two lines).
constexpr double kParagraphChrome = 120;

std::shared_ptr<const std::vector<double>> paragraph_sizes(const TranscriptContent& c) {
  auto sizes = std::make_shared<std::vector<double>>();
  sizes->reserve(c.ranges.size());
  for (const WordRange& r : c.ranges) {
    double chars = kParagraphChrome;
    for (std::size_t i = r.first; i < r.end && i < c.doc.words.size(); ++i)
      chars += static_cast<double>(c.doc.words[i].w.size() + 1);
    sizes->push_back(chars);
  }
  return sizes;
}

// Where word `word` stands in its paragraph `r`, as a share of the
// paragraph's height: the text fills it line by line (the speaker column
// beside it is shorter but for a line or two), so the share of the text's
// characters before the word's middle. The rows rendered around a jump to
// it are then those the page shows with that word centred.
double word_place(const TranscriptContent& c, WordRange r, std::size_t word) {
  double before = 0, all = 0;
  for (std::size_t i = r.first; i < r.end && i < c.doc.words.size(); ++i) {
    const double chars = static_cast<double>(c.doc.words[i].w.size() + 1);
    if (i < word) before += chars;
    if (i == word) before += chars / 2;
    all += chars;
  }
  return all > 0 ? before / all : 0.5;
}

base::json::Json words_command(const TranscriptContent& c) {
  base::json::Json starts = base::json::Json::array();
  for (const TranscriptWord& w : c.doc.words) starts.push_back(w.s);
  return {{"cmd", "words"}, {"s", std::move(starts)}};
}

}  // namespace

std::optional<std::size_t> paragraph_of_word(const TranscriptContent& c, std::size_t word) {
  const auto after = std::upper_bound(c.ranges.begin(), c.ranges.end(), word,
                                      [](std::size_t w, const WordRange& r) { return w < r.first; });
  if (after == c.ranges.begin()) return std::nullopt;
  const WordRange& r = *(after - 1);
  if (word >= r.end) return std::nullopt;
  return static_cast<std::size_t>(after - 1 - c.ranges.begin());
}

El TranscriptList(rx::Cx& cx, const TranscriptListProps& p) {
  const TranscriptContent& c = *p.content;
  const auto sizes = cx.memo(p.content, [&c] { return paragraph_sizes(c); });

  // The page script finds the spoken word by time among all the words, as
  // only a window of them is in the page; it hears they are gone with the view.
  auto told = cx.cell<std::shared_ptr<const TranscriptContent>>();
  if (const auto& script = p.sync_script.read(); script && *told != p.content) {
    *told = p.content;
    script->send(words_command(c));
  }
  cx.on_unmount([script = p.sync_script] {
    if (const auto& s = script.peek()) s->send(base::json::Json{{"cmd", "words"}, {"s", nullptr}});
  });

  // Every paragraph of the speaker being renamed shows a name field, but only
  // one may take the focus: each taking it in turn would blur the one before,
  // and a blur commits, so the editor would close as it opens and store the
  // shown name. The one taking it is the clicked paragraph's, else the first.
  std::shared_ptr<std::optional<std::size_t>> clicked = cx.cell<std::optional<std::size_t>>();
  std::optional<std::size_t> focused;
  const std::size_t total = c.doc.paragraphs.size();
  if (p.editing_speaker) {
    const auto renamed = [&](std::size_t i) { return c.speakers[i].key == *p.editing_speaker; };
    if (*clicked && **clicked < total && renamed(**clicked)) focused = **clicked;
    for (std::size_t i = 0; !focused && i < total; ++i)
      if (renamed(i)) focused = i;
  }

  // The word the page asked to have in view: its paragraph, on each ask.
  const TranscriptReveal& asked = p.reveal.read();
  std::optional<std::size_t> reveal;
  if (asked.turn > 0) reveal = paragraph_of_word(c, asked.word);
  std::optional<double> reveal_at;
  if (reveal) reveal_at = word_place(c, c.ranges[*reveal], asked.word);

  auto item = [p, focused, clicked](std::size_t i) {
    const TranscriptContent& c = *p.content;
    const SpeakerKey& speaker = c.speakers[i];
    ParagraphProps row{p.content,
                       i,
                       speaker_display_name(p.labels->labels, speaker.key, speaker.index),
                       p.editing_speaker == speaker.key,
                       focused == i,
                       p.checked.contains(i),
                       p.video,
                       p.editing_cell,
                       p.checked_cell,
                       clicked};
    return rx::component(TranscriptParagraphRow, std::move(row), "TranscriptParagraph")
        .key(std::to_string(i));
  };
  rx::WindowProps window{el("div"), total, std::move(item), reveal,
                         paragraphs_step_end(c, 0, kFirstStepWords)};
  window.size = [sizes](std::size_t i) { return i < sizes->size() ? (*sizes)[i] : kParagraphChrome; };
  window.reveal_turn = asked.turn;
  window.reveal_at = reveal_at;
  return el("div").cls("transcript-list").child(rx::window_list(std::move(window), "TranscriptWindow"));
}

}  // namespace tv
