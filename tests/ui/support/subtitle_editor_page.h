#pragma once
// The subtitle editor as the clip editor lays it out, alone in a page: the
// timeline in the preview column and the Subtitles step in the tools pane,
// both over one edit target. The real-page tests and the benchmark of its
// edits mount the same component.

#include <cstdint>
#include <optional>

#include "reactive/reactive.h"
#include "ui/editor/subtitles/step_subtitles.h"
#include "ui/editor/timeline/subtitle_timeline.h"
#include "ui/root/app.h"

namespace tv::testing {

struct SubtitleEditorPage {
  SubtitleEditTarget target;
  rx::Signal<ClipParameters> params;
  rx::Signal<bool> debug{false};
  rx::Signal<std::int64_t> source_ms{-1};
  rx::Signal<std::optional<std::int64_t>> seek;
  rx::Signal<double> zoom{0.4};
  // Page pixels. A spacer below the step gives the pane room to scroll.
  int column_width = 800;
  int pane_width = 600;
  int pane_height = 300;
  int spacer_height = 0;
  std::int64_t clip_end_ms = 1'000'000;
};

struct SubtitleEditorPageProps {
  SubtitleEditorPage* page = nullptr;  // outlives the mount
  bool operator==(const SubtitleEditorPageProps&) const = default;
};

inline rx::El SubtitleEditorPageView(rx::Cx& cx, const SubtitleEditorPageProps& p) {
  SubtitleEditorPage* m = p.page;
  use_subtitle_timeline(cx, TimelineBridge{m->zoom, m->target}, m->source_ms);
  Clip clip;
  clip.uuid = m->target.clip_uuid;
  clip.video_uuid = m->target.video_uuid;
  clip.end_ms = m->clip_end_ms;
  rx::El pane = rx::el("div").cls("editor-tools-pane").style(
      "height: " + std::to_string(m->pane_height) + "px; overflow-y: auto; width: " +
      std::to_string(m->pane_width) + "px;");
  pane.child(rx::component(StepSubtitles,
                           StepSubtitlesProps{clip, {}, m->params, m->target, m->debug, m->source_ms, m->seek,
                                              nullptr},
                           "StepSubtitles"));
  if (m->spacer_height > 0)
    pane.child(rx::el("div").style("height: " + std::to_string(m->spacer_height) + "px;"));
  return rx::frag(
      rx::style_el(global_stylesheet()),
      rx::el("div")
          .cls("editor-preview-column")
          .style("width: " + std::to_string(m->column_width) + "px;")
          .child(rx::component(SubtitleTimeline, SubtitleTimelineProps{m->target.subtitles, m->zoom},
                               "SubtitleTimeline")),
      std::move(pane));
}

// The component over `page`, to mount.
inline rx::El subtitle_editor_page(SubtitleEditorPage& page) {
  return rx::component(SubtitleEditorPageView, SubtitleEditorPageProps{&page}, "SubtitleEditorPage");
}

}  // namespace tv::testing
