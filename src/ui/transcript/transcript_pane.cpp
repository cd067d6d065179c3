/*
 * Picks what the transcript view shows for the open video: a note, an error, plain text, or the
 * toolbar with the paragraph list. transcript_root_pane packs the root's cells into
 * TranscriptPaneInputs, and transcript_pane branches on the state of the loaded content, passing
 * only a full parse to full_view. There the query and match index become one search result, which
 * feeds the counter, the step buttons, the command for the page script and the list's props. Event
 * handlers write cells or call on_create_clip, and the cells read while drawing lead to the next
 * render. Between renders only the search cache lives outside the cells.
 */
#include "ui/transcript/transcript_pane.h"

#include <utility>
#include <vector>

#include "base/json.h"
#include "base/unicode.h"
#include "media/import_status.h"
#include "ui/common/empty_note.h"
#include "ui/root/root_cells.h"
#include "ui/transcript/clip_creation.h"
#include "ui/transcript/selection_actions.h"
#include "ui/transcript/transcript_content.h"
#include "ui/transcript/transcript_export_menu.h"
#include "ui/transcript/transcript_list.h"
#include "ui/transcript/transcript_search.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

constexpr const char* kCounterStyle =
    "color: var(--fg-muted); font-size: var(--text-xs); padding: 0 var(--space-1);";

El pane_with(El body) { return el("div").cls("scenes-pane").child(std::move(body)); }

El error_message(const std::string& text) { return pane_with(el("p").cls("err").text(text)); }
El empty_message(const std::string& text) { return pane_with(empty_note(text)); }

// The whole text goes into a single paragraph, with no toolbar: search, checks and clips need the
// parsed words.
El plain_text_view(const std::string& text) {
  return pane_with(el("div").cls("transcript-list").child(
      el("div").cls("transcript-para").child(el("div").cls("transcript-text").text(text))));
}

// The matches of the last query over the last parse: the view draws again
// with the same query far more often than the query changes.
const TranscriptSearch& cached_search(const std::shared_ptr<const TranscriptContent>& content,
                                      const std::string& query, std::uint64_t current) {
  // There is one entry for the whole program, and callers get a reference into it. The next call
  // may overwrite what an earlier caller still holds, so nothing that outlives the render may keep
  // that reference.
  struct Last {
    // Weak, so the cache does not keep a replaced parse in memory. An expired entry locks to null
    // and so cannot be mistaken for a new parse placed at the same address.
    std::weak_ptr<const TranscriptContent> content;
    std::string query;
    TranscriptSearch search;
  };
  static Last last;
  // Parses are compared by pointer, not by text: a reloaded transcript is searched again even if
  // its words are the same.
  if (last.content.lock() != content || last.query != query) {
    // Lower-casing 20,000 words costs more than the rest of a first render:
    // only a search pays for it.
    last.search = base::text::trim(query).empty()
                      ? TranscriptSearch{}
                      : search_lowered_words(content->lower_words(), query, 0);
    last.content = content;
    last.query = query;
  }
  // Set on every call, outside the check above, so stepping through matches costs no new search.
  // With 3 matches, an index of 2 stays and an index of 3 becomes 0.
  last.search.current = current < last.search.matches.size() ? current : 0;
  return last.search;
}

El search_box(const TranscriptPaneInputs& in, const TranscriptSearch& search) {
  // Copied out as plain numbers because the handlers below run after this render, when the cached
  // search may already hold another query.
  const std::size_t count = search.matches.size();
  const std::size_t current = search.current;
  auto query = in.query;
  auto match = in.current_match;
  El counter;
  if (auto text = search_counter(search)) counter = el("span").style(kCounterStyle).text(*text);
  return el("div")
      .cls("transcript-search")
      .style("display: flex; align-items: center; gap: var(--space-1);")
      .children(
          el("input")
              .cls("transcript-search-input")
              .attr("type", "search")
              .attr("placeholder", "Find in transcript")
              .value(in.query.read())
              .on("input",
                  [query, match](rx::Event& e) {
                    query.set(e.value);
                    // An index into the old matches means nothing in the new list, so each edit
                    // starts again at the first match.
                    match.set(0);
                  })
              .on("keydown",
                  [query, match, count, current](rx::Event& e) {
                    if (e.key == "Enter" && count > 0) {
                      match.set(step_match(current, count, e.shift));
                    } else if (e.key == "Escape") {
                      query.set(std::string());
                      match.set(0);
                    }
                  }),
          std::move(counter),
          el("button")
              .cls("ghost")
              .attr("title", "Previous match (Shift+Enter)")
              .flag("disabled", count == 0)
              .text("↑")
              .on("click",
                  [match, count, current](rx::Event&) {
                    // Without the check a click on an empty list would still write the cell, as
                    // step_match returns 0 for no matches.
                    if (count > 0) match.set(step_match(current, count, true));
                  }),
          el("button")
              .cls("ghost")
              .attr("title", "Next match (Enter)")
              .flag("disabled", count == 0)
              .text("↓")
              .on("click", [match, count, current](rx::Event&) {
                if (count > 0) match.set(step_match(current, count, false));
              }));
}

El paragraphs_button(const TranscriptPaneInputs& in,
                     const std::shared_ptr<const TranscriptContent>& content,
                     const std::set<std::uint64_t>& checked) {
  if (checked.empty()) return {};
  // The handler holds the shared parse, so the paragraphs that the checked indices refer to stay
  // alive until the click. The indices themselves are read at the click, not taken from this
  // render.
  auto cells = in.checked;
  auto create = in.on_create_clip;
  return el("button")
      .cls("primary")
      .style("margin-left: auto;")
      .text(paragraphs_button_label(checked.size()))
      .on("click", [content, cells, create](rx::Event&) {
        // Nothing when the span holds no word: the checks stay for another try.
        auto selection = checked_paragraphs_selection(content->doc, cells.peek());
        if (!selection) return;
        if (create) create(*selection);
        cells.set({});
      });
}

El floating_button(const TranscriptPaneInputs& in) {
  const auto& selection = in.selection.read();
  // The dereferences below depend on this check: an absent selection must not get past it.
  if (!selection_is_clip(selection)) return {};
  auto create = in.on_create_clip;
  return el("button")
      .cls("primary transcript-floating-cta")
      .style(floating_button_style(*selection))
      .text(floating_button_label(*selection))
      // Pressing the button must leave the selection and the focus where they are.
      .on("mousedown", [](rx::Event&) {}, rx::kPreventDefault)
      // The clip is the passage the label counts. The selection may have moved on
      // since this render (a press that reached the text, a later report): the
      // user asked for what the button showed.
      .on("click", [shown = *selection, create](rx::Event&) {
        if (create) create(shown);
      });
}

El full_view(const TranscriptPaneInputs& in, const std::filesystem::path& video,
             const std::shared_ptr<const TranscriptContent>& content) {
  const std::string& query = in.query.read();
  const std::uint64_t current = in.current_match.read();
  const TranscriptSearch& search = cached_search(content, query, current);
  // A match index left from a longer list shows the first match again.
  if (!search.matches.empty() && current >= search.matches.size()) in.current_match.set(0);
  // Built from the clamped index in the search, not from the cell, so the page gets a valid match
  // even in the render that resets a stale index.
  base::json::Json command = search_command_json(search);
  // Reading the handle ties the render to it: when the script comes up after the query was typed,
  // the render that follows sends it the current search.
  if (const auto& script = in.sync_script.read()) script->send(command);

  const std::set<std::uint64_t>& checked = in.checked.read();
  El export_status;
  if (const auto& status = in.export_status.read())
    export_status = el("span").cls("clip-status").text(*status);
  El clip_status;
  if (const auto& status = in.clip_status.read()) clip_status = el("span").cls("clip-status").text(*status);

  El toolbar = el("div").cls("scenes-toolbar").children(
      search_box(in, search),
      el("div").cls("transcript-export-slot").child(transcript_export_menu(video, in.export_status)),
      paragraphs_button(in, content, checked), std::move(export_status), std::move(clip_status));

  // Filled by position, so the order must follow TranscriptListProps. The edited speaker and the
  // checks go in twice: as values, so that a change makes the props differ, and as cells, for the
  // list to write. The command is moved here and must have been sent before.
  TranscriptListProps list{content,
                           load_speaker_labels(video),
                           video,
                           in.editing_speaker.read(),
                           checked,
                           in.editing_speaker,
                           in.checked,
                           in.sync_script,
                           std::move(command),
                           in.reveal};
  return el("div").cls("scenes-pane").children(
      std::move(toolbar), floating_button(in),
      rx::component(TranscriptList, std::move(list), "TranscriptList"));
}

}  // namespace

El transcript_pane(const TranscriptPaneInputs& in) {
  if (!in.video) return empty_message("Open a video from the Library to see its transcript.");
  const auto content = load_transcript_content(*in.video);
  switch (content->state) {
    case TranscriptState::NotReady:
      // The import status is looked up only when there is no transcript yet. A skipped step shows
      // its own reason; any other state falls through to the waiting note.
      if (const StepStatus stage = read_import_status(*in.video).transcribing;
          stage.state == StepStatus::State::Skipped)
        return empty_message(stage.reason);
      return empty_message("Transcript not ready yet. AssemblyAI is still working on it…");
    case TranscriptState::Unparsable:
      return error_message("Couldn't parse transcript.json — re-import to refresh.");
    case TranscriptState::PlainText:
      return plain_text_view(content->text);
    case TranscriptState::Full:
      break;
  }
  return full_view(in, *in.video, content);
}

El transcript_root_pane(const RootCells& c) {
  const auto& open = c.open_video.read();
  // Filled by position. The export status, clip status and edited speaker have the same type, so
  // swapping them would still compile. The empty braces hold the place of on_create_clip, set
  // below because it needs the video stored here.
  TranscriptPaneInputs in{open ? std::optional(open->path) : std::nullopt,
                          c.transcript_sync_script,
                          c.transcript_selection,
                          c.transcript_export_status,
                          c.clip_create_status,
                          c.speaker_rename,
                          c.transcript_checked,
                          c.transcript_search_query,
                          c.transcript_search_match,
                          {},
                          c.transcript_reveal};
  // Cells and path are captured by value since the callback runs after this render. The clip is
  // cut from the video that was open when the button was drawn.
  in.on_create_clip = [c, video = in.video](const TranscriptSelection& selection) {
    create_clip_from_selection(video, selection,
                               ClipCreationCells{c.clip_create_status, c.clips_revision, c.open_clip},
                               c.root_tasks);
  };
  return transcript_pane(in);
}

}  // namespace tv
