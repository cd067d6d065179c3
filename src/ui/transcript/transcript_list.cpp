#include "ui/transcript/transcript_list.h"

#include <string_view>
#include <vector>

#include "base/log.h"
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

struct Steps {
  // Held, not only pointed at: a later parse can never be taken for this one.
  std::shared_ptr<const TranscriptContent> content;
  std::size_t shown = 0;
  bool stepping = false;  // a later step is posted
  bool stepped = false;   // the content came in more than one step
};

}  // namespace

El TranscriptList(rx::Cx& cx, const TranscriptListProps& p) {
  const TranscriptContent& c = *p.content;
  std::shared_ptr<Steps> steps = cx.cell<Steps>();
  rx::Signal<std::uint64_t> step_done = cx.signal<std::uint64_t>(0);
  step_done.read();
  const std::size_t total = c.doc.paragraphs.size();
  if (steps->content != p.content) {
    *steps = Steps{p.content, paragraphs_step_end(c, 0, kFirstStepWords), false, false};
    steps->stepped = steps->shown < total;
  }
  if (steps->shown < total && !steps->stepping) {
    steps->stepping = true;
    std::weak_ptr<Steps> weak = steps;
    rx::post([weak, step_done, content = p.content] {
      auto s = weak.lock();
      if (!s || s->content != content) return;
      s->stepping = false;
      s->shown = paragraphs_step_end(*content, s->shown, kLaterStepWords);
      step_done.set(step_done.peek() + 1);
    });
  } else if (steps->shown == total && steps->stepped) {
    // After this render's patch: the last words must be in the page first.
    steps->stepped = false;
    rx::post([script = p.sync_script, command = p.search_command] {
      if (const auto& s = script.peek()) s->send(command);
    });
  }

  // Every paragraph of the speaker being renamed shows a name field, but only
  // one may take the focus: each taking it in turn would blur the one before,
  // and a blur commits, so the editor would close as it opens and store the
  // shown name. The one taking it is the clicked paragraph's, else the first.
  std::shared_ptr<std::optional<std::size_t>> clicked = cx.cell<std::optional<std::size_t>>();
  std::optional<std::size_t> focused;
  if (p.editing_speaker) {
    const auto renamed = [&](std::size_t i) { return c.speakers[i].key == *p.editing_speaker; };
    if (*clicked && **clicked < steps->shown && renamed(**clicked)) focused = **clicked;
    for (std::size_t i = 0; !focused && i < steps->shown; ++i)
      if (renamed(i)) focused = i;
  }

  std::vector<El> rows;
  rows.reserve(steps->shown);
  for (std::size_t i = 0; i < steps->shown; ++i) {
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
    rows.push_back(rx::component(TranscriptParagraphRow, std::move(row), "TranscriptParagraph")
                       .key(std::to_string(i)));
  }
  return el("div").cls("transcript-list").children_list(std::move(rows));
}

}  // namespace tv
