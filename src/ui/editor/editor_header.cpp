/*
 * Builds the title row and carries out its renames and stars. Titles and stars are read from
 * signals and stored records on each render, and the callbacks write back through the same
 * signals, which renders the row again. Clip renames go to the clip signal first and to disk on
 * the pool afterwards; video renames are saved first, and the clip signal is then set only to
 * cause a new render.
 */
#include "ui/editor/editor_header.h"

#include <utility>

#include "base/log.h"
#include "base/thread_pool.h"
#include "clips/titles/clip_titles.h"
#include "reactive/reactive.h"
#include "ui/editor/editor_open.h"
#include "ui/root/layout.h"
#include "ui/root/top_bar.h"
#include "ui/widgets/copy_widgets.h"

namespace tv {

using rx::El;
using rx::el;

// The job owns copies of the ids and the title, so it touches no signal off the loop thread. A
// failed save is only logged, and the signal keeps the new title.
void save_clip_title_in_background(const Clip& clip, std::string title) {
  base::blocking_pool().post([video = clip.video_uuid, id = clip.uuid, title = std::move(title)] {
    auto st = save_clip_title(video, id, title);
    if (!st.ok()) base::diag("clips", "save_clip err: {}", st.error().chain());
  });
}

namespace {

void toggle_clip_favorite(const Cell<Favorites>& favorites, const std::string& key) {
  {
    // The inner scope ends the write access before favorites is peeked for saving.
    auto f = favorites.write();
    // erase() returns 0 when the key was not there, and only then is it inserted, so one call
    // flips the star either way.
    if (!f->clips.erase(key)) f->clips.insert(key);
  }
  favorites_saver().submit(favorites.peek());
}

El video_title(const RootCells& c, const EditorState& s, const EditorClip& open) {
  // The value is dropped on purpose: reading it subscribes the header, so a change of the library
  // revision makes it look up the title again.
  c.library_revision.read();
  const std::string key = open.clip.video_uuid;
  const auto video = open.video;
  auto favorites = c.favorites;
  auto revision = c.library_revision;
  const RootCells* cp = &c;
  CopyableTitleProps props;
  props.title = editor_video_title(video);
  props.is_favorite = favorites.read().videos.contains(key);
  props.on_click = rx::Callback<void()>::of([cp, video] { open_video_from_editor(*cp, video); });
  props.on_favorite = rx::Callback<void()>::of([favorites, key] { toggle_video_favorite(favorites, key); });
  props.on_save = rx::Callback<void(std::string)>::of([video, revision, clip = s.clip](std::string t) {
    save_video_title(video, t, revision);
    clip.set(clip.peek());  // the header reads the title anew
  });
  return rx::component(CopyableTitle, std::move(props), "CopyableTitle").key("video-title");
}

El clip_title(const RootCells& c, const EditorState& s, const EditorClip& open) {
  const std::string key = open.clip.uuid;
  auto favorites = c.favorites;
  CopyableTitleProps props;
  props.title = editor_clip_title(open.clip);
  props.is_favorite = favorites.read().clips.contains(key);
  props.on_favorite = rx::Callback<void()>::of([favorites, key] { toggle_clip_favorite(favorites, key); });
  props.on_save = rx::Callback<void(std::string)>::of([clip = s.clip](std::string t) {
    // Starts from the signal's value at the time of saving, not from the clip this row was
    // rendered with, so a change made in between is kept.
    EditorClip next = clip.peek();
    next.clip.title = t;
    clip.set(next);
    save_clip_title_in_background(next.clip, std::move(t));
  });
  return rx::component(CopyableTitle, std::move(props), "CopyableTitle").key("clip-title");
}

}  // namespace

El editor_header(const RootCells& cells, const EditorState& state) {
  const EditorClip& open = state.clip.read();
  return el("div").cls("editor-header").children(
      el("div").cls("open-title-row").children(video_title(cells, state, open),
                                               el("span").cls("open-title-sep").text("/"),
                                               clip_title(cells, state, open)));
}

}  // namespace tv
