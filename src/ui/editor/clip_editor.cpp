/*
 * Mounts the editor for one clip. The first render claims playback, creates the signals and file
 * handle the editor works on, and starts the page scripts and the task that follows params.json.
 * Later renders reuse that state and lay out the header, preview column, tools pane and rail
 * around the current step. The children get EditorShared or its EditorState part, so an edit made
 * in one reaches the others through the signals, and scene_effect turns a changed clip or trim
 * into a new scene list.
 */
#include "ui/editor/clip_editor.h"

#include <memory>
#include <utility>

#include "app/preferences.h"
#include "base/log.h"
#include "media/library/folders.h"
#include "reactive/reactive.h"
#include "render/segments.h"
#include "ui/editor/editor_header.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_parts.h"
#include "ui/editor/nav_rail.h"
#include "ui/editor/params_follow.h"
#include "ui/editor/step_slots.h"
#include "ui/root/playback.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Hooks: the same signals on every render.
EditorShared shared_state(rx::Cx& cx, const OpenClip& open) {
  EditorShared s;
  const Clip& clip = open.second;
  s.state.clip = cx.signal<EditorClip>([&] { return EditorClip{open.first, clip}; });
  // Null when the clip has no folder. The parameters are then read directly below,
  // write_params_logged queues its saves without this handle, and ClipEditor starts no follow
  // task.
  s.state.params_file = cx.once([&] {
    auto folder = clip_dir(clip.video_uuid, clip.uuid);
    return folder ? std::make_shared<ParamsFile>(*folder / "params.json") : nullptr;
  });
  // Must come after params_file, because the initialiser opens the stored parameters through it.
  s.state.params = cx.signal<ClipParameters>([&] {
    ClipParameters stored = s.state.params_file ? s.state.params_file->open()
                                                : read_clip_params(clip.video_uuid, clip.uuid);
    return params_for_opening(std::move(stored), read_workspace_prefs().latest_format);
  });
  s.state.step = cx.signal<EditorStep>(EditorStep::Trim);
  s.state.restart = cx.signal<std::uint64_t>(0);
  s.state.debug_timing = cx.signal<bool>(false);
  s.scenes = cx.signal<std::vector<render::SceneSegment>>();
  // Held through a shared pointer to a const list, so copying EditorShared into closures and tasks
  // copies a pointer and not the words.
  s.transcript_words = cx.once([&] {
    return SourceWords(
        std::make_shared<const std::vector<SourceWord>>(read_source_words(open.first)));
  });
  s.subtitles = cx.signal<SubtitlesFile>([&] {
    return read_subtitles_file(clip.video_uuid, clip.uuid, std::nullopt).value_or(SubtitlesFile{});
  });
  s.active_language = cx.signal<std::optional<std::string>>();
  // At 0.4 pixels per millisecond, ten seconds of subtitles take 10000 * 0.4 = 4000 pixels.
  s.timeline_zoom = cx.signal<double>(0.4);
  s.current_source_ms = cx.signal<std::int64_t>(0);
  s.caption_ms = cx.signal<std::int64_t>(0);
  s.centering_open = cx.signal<bool>(false);
  // The outer optional says whether a conflict is waiting; the inner one is the file's text, which
  // may itself be absent.
  s.params_conflict = cx.signal<std::optional<std::optional<std::string>>>();
  s.seek_a = cx.signal<std::optional<std::int64_t>>();
  s.seek_b = cx.signal<std::optional<std::int64_t>>();
  return s;
}

// Re-runs on any change of the clip or its parameters (the trim window).
void scene_effect(const EditorShared& s) {
  // Both read() calls subscribe the effect. It only sets `scenes` and never reads it, so its own
  // result does not start it again.
  const EditorClip& open = s.state.clip.read();
  const ClipParameters& params = s.state.params.read();
  const std::int64_t start = window_start_ms(params, open.clip);
  const std::int64_t end = window_end_ms(params, open.clip);
  auto segments = render::compute_scene_segments(open.video, start, end);
  base::diag("editor", "scenes for {}: [{}..{}] -> {} entries", open.video.string(), start, end,
             segments.size());
  s.scenes.set(std::move(segments));
}

El tools_for_step(const EditorShared& s, EditorStep step) {
  switch (step) {
    case EditorStep::Trim: return editor_trim_step(s);
    case EditorStep::Subtitles: return subtitles_step(s);
    case EditorStep::Template: return template_step(s);
    case EditorStep::Assets: return assets_step(s);
    case EditorStep::Settings: return settings_step(s);
    case EditorStep::Share: return share_step(s);
  }
  return {};
}

}  // namespace

El ClipEditor(rx::Cx& cx, const ClipEditorProps& p) {
  // The props hold a plain pointer, so the root's cells must outlive this component, and open_clip
  // must have a value at mount; clip_editor_pane checks that before mounting.
  const RootCells& c = *p.cells;
  // The open clip as at mount: the root keys this component by the clip.
  const OpenClip& open = cx.once([&] { return *c.open_clip.peek(); });
  cx.once([&] {
    c.playback_owner.set(kOwnerPreview);
    bump_playback_epoch(c);
    return 0;
  });
  const EditorShared s = shared_state(cx, open);
  cx.effect([s] { scene_effect(s); });
  // Kept across renders so that the bridge and the follow task are spawned once per mount; without
  // it each render would add another pair working on the same state.
  auto started = cx.cell<bool>(false);
  if (!*started) {
    *started = true;
    start_editor_pages(cx, s, c);
    if (s.state.params_file) cx.spawn(run_params_follow(s));
  }
  use_timeline(cx, s);

  const EditorStep step = s.state.step.read();
  // At most one of the two strips is filled: the subtitle timeline or the trim bar. The other
  // steps show the preview alone.
  El column = el("div").cls("editor-preview-column").children(
      editor_preview(s, c), step == EditorStep::Subtitles ? subtitle_timeline(s) : El(),
      step == EditorStep::Trim ? editor_trim_bar(s) : El());
  // The key changes with the step, so a new step mounts afresh and does not inherit the previous
  // one's component state.
  El tools = el("div").cls("editor-tools-pane").children(
      tools_for_step(s, step).key(std::string(enum_name(step))));
  return el("div").cls("editor-root").children(
      editor_header(c, s.state),
      el("div").cls("editor-body").children(
          el("div").cls("editor-main").children(std::move(column), std::move(tools)),
          rx::component(NavRail, NavRailProps{s.state}, "NavRail")),
      s.centering_open.read() ? editor_centering(s) : El(), params_conflict_dialog(s));
}

El clip_editor_pane(const RootCells& cells) {
  // read() subscribes the caller, so closing the clip renders an empty element here and takes the
  // editor away.
  const auto& open = cells.open_clip.read();
  if (!open) return {};
  return rx::component(ClipEditor, ClipEditorProps{&cells}, "ClipEditor")
      .key(open->second.video_uuid + "/" + open->second.uuid);
}

}  // namespace tv
