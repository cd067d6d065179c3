/*
 * Lists the audio files, filters them by the lower-cased query and hands the matches to a windowed
 * grid that makes cards by index. The search field, the zoom slider and the import buttons act
 * through the root's cells; the pane reads the query and zoom cells, so a change there renders it
 * again with a new filter or card width. An empty library and a filter without matches each get
 * their own content and no footer.
 */
#include "ui/library/audio_pane.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "base/unicode.h"
#include "desktop/media_loopback.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/common/empty_note.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/toolbar_parts.h"
#include "ui/library/video_card_grid.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

void open_import(const RootCells& c) {
  c.import_dialog_open.set(true);
}

El search_field(const RootCells& c) {
  auto query = c.audio_query;
  UncontrolledInputProps p;
  // An uncontrolled input takes only its starting text from here, so peek is enough; later text
  // flows from the field to the cell through on_input.
  p.initial_value = query.peek();
  p.input_type = "search";
  p.cls = "search";
  p.placeholder = "Search audio\u2026";
  // One callback per root: the field's props stay equal across renders.
  auto& on_input = per_root_state<rx::Callback<void(std::string)>>(c);
  if (!on_input)
    on_input =
        rx::Callback<void(std::string)>::of([query](std::string v) { query.set(std::move(v)); });
  p.on_input = on_input;
  return rx::component(UncontrolledInput, std::move(p), "UncontrolledInput");
}

// The click handler keeps the address of the root's cells, not a copy, so the cells must outlive
// this element.
El empty_state(const RootCells& c) {
  return el("div")
      .cls("library-empty")
      .children(el("p").cls("library-empty-title").text("No audio yet."),
                el("p")
                    .cls("library-empty-sub")
                    .text("Import to add files (MP3 / WAV / M4A / FLAC / OGG / OPUS)."),
                el("button")
                    .cls("primary library-empty-cta")
                    .text("Import audio")
                    .on("click", [cp = &c](rx::Event&) { open_import(*cp); }));
}

}  // namespace

// `needle` must arrive lower-cased: "intro" finds "Intro.mp3", while "Intro" could not match the
// lowered name. The name is tried first, so the sidecar is read only when the name fails, and not
// at all for an empty needle.
bool audio_matches(const LibraryAudio& audio, const std::string& needle) {
  if (needle.empty()) return true;
  if (base::text::to_lower(audio.name).find(needle) != std::string::npos) return true;
  return base::text::to_lower(read_audio_meta(audio.path).title).find(needle) != std::string::npos;
}

std::string audio_display_title(const LibraryAudio& audio) {
  std::string title = read_audio_meta(audio.path).title;
  // Trimming serves only the test: a title of two spaces falls back to the name, while " Demo "
  // comes back with its spaces.
  if (!base::text::trim(title).empty()) return title;
  return audio.name;
}

// The props carry no title; the card looks it up in the sidecar when it renders, so only cards
// that are rendered pay for that read here.
El AudioCard(rx::Cx&, const AudioCardProps& p) {
  const std::string title = audio_display_title(LibraryAudio{p.path, p.name, p.url});
  return el("div")
      .cls("scene-card audio-card")
      .children(el("div")
                    .cls("thumb-wrap")
                    .style("aspect-ratio: 1 / 1;")
                    .children(el("div").cls("audio-thumb-icon").inner_html(icons::music_note())),
                el("audio")
                    .attr("src", desktop::media_address(p.url))
                    .flag("controls", true)
                    .attr("preload", "metadata")
                    .style("width: 100%; margin-top: 0.5rem;"),
                el("div").cls("scene-card-title").attr("title", title).text(title));
}

El audio_pane(const RootCells& c) {
  const std::vector<LibraryAudio> all = list_audios();
  const std::string needle = base::text::to_lower(c.audio_query.read());
  const std::string grid_style = grid_zoom(c.audio_zoom.read()).style;
  El content;
  El footer;
  if (all.empty()) {
    content = empty_state(c);
  } else {
    // Shared because the item callback outlives this call: it holds the filtered list, and the
    // count comes from that same list, so each index below it stays valid.
    auto shown = std::make_shared<std::vector<LibraryAudio>>();
    for (const LibraryAudio& a : all)
      if (audio_matches(a, needle)) shown->push_back(a);
    if (shown->empty()) {
      content = empty_note("No audio matches this filter.");
    } else {
      const std::size_t n = shown->size();
      auto item = [shown](std::size_t i) {
        const LibraryAudio& a = (*shown)[i];
        // Keyed by path rather than by index, since typing in the search shifts indexes while a
        // file keeps its path.
        return rx::component(AudioCard, AudioCardProps{a.path.string(), a.name, a.url}, "AudioCard")
            .key(a.path.string());
      };
      content = el("div").cls("scene-groups").children(
          rx::window_list(el("div").cls("scene-grid").style(grid_style), n, std::move(item)));
      // Counts the matches, not the library: 3 hits among 10 files give "3 Audio".
      footer = rx::component(ChromeFooter, ChromeFooterProps{fmt::format("{} Audio", n), false},
                             "ChromeFooter");
    }
  }
  return el("div")
      .cls("scenes-pane audio-pane")
      .children(el("div")
                    .cls("library-toolbar")
                    .children(search_field(c), el("div").cls("tb-spacer"),
                              zoom_slider(c.audio_zoom, "180", zoom_text(c.audio_zoom.read())),
                              import_button(c.import_dialog_open, "Import new audio")),
                std::move(content), std::move(footer));
}

}  // namespace tv
