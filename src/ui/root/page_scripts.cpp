/*
 * Evaluates the root's page scripts once and turns the strings they send back into changes of the
 * cells. Each script that answers has a receiving task, which waits on its channel and passes
 * strings to a callback that picks out the ones it knows. Navigation messages only switch the
 * view, while an escape message closes a single layer.
 */
#include "ui/root/page_scripts.h"

#include <functional>
#include <string>

#include "base/log.h"
#include "embedded/root_scripts.h"
#include "reactive/reactive.h"

namespace tv {

namespace {

// An unknown name gives an empty script instead of an error.
std::string_view script(std::string_view name) {
  return embedded::root_scripts::find(name).value_or("");
}

// Reads bare strings until the channel fails; a closed channel or a message
// that is no string ends the receiver with one line, for good.
rx::Task<void> receive_strings(rx::EvalHandle channel, const char* name,
                               std::function<void(std::string_view)> act) {
  while (true) {
    std::optional<base::json::Json> m = co_await channel.recv();
    if (!m) {
      base::diag("shell", "{} recv err: channel closed", name);
      co_return;
    }
    if (!m->is_string()) {
      base::diag("shell", "{} recv err: not a string: {}", name, m->dump());
      co_return;
    }
    // The view points into `m`, which lives only for this turn of the loop, so `act` must not keep
    // it.
    act(m->get_ref<const std::string&>());
  }
}

}  // namespace

void apply_nav_message(const RootCells& c, std::string_view message) {
  if (message == "go-library")
    c.current_view.set(view::kVideos);
  else if (message == "go-clips")
    c.current_view.set(view::kClips);
  else if (message == "go-imports")
    c.current_view.set(view::kImports);
  else if (message == "go-posts")
    c.current_view.set(view::kPosts);
}

// Each branch returns after closing its layer, so the order of the branches is the priority. With
// a search and checked transcript lines both present, the first Escape clears the search and the
// second the lines.
void dispatch_escape(const RootCells& c) {
  if (!c.transcript_search_query.peek().empty()) {
    // The match index refers to results of this query, so both are reset together.
    c.transcript_search_query.set("");
    c.transcript_search_match.set(0);
    return;
  }
  if (c.image_detail_open.peek()) {
    c.image_detail_open.set(std::nullopt);
    return;
  }
  if (c.speaker_rename.peek()) {
    c.speaker_rename.set(std::nullopt);
    return;
  }
  if (c.transcript_selection.peek() || !c.transcript_checked.peek().empty()) {
    c.transcript_selection.set(std::nullopt);
    c.transcript_checked.set({});
    return;
  }
  // Selections of videos, clips and images count as one layer and go together.
  if (!c.video_selection.peek().empty() || !c.clip_selection.peek().empty() ||
      !c.image_selection.peek().empty()) {
    c.video_selection.set({});
    c.clip_selection.set({});
    c.image_selection.set({});
    return;
  }
  const AppView v = c.current_view.peek();
  // Leaving a video takes two steps from these views: from Metadata, the first Escape returns to
  // the transcript, and the next closes the video if nothing else is open.
  if (c.open_video.peek() &&
      (v == view::kVideoClips || v == view::kMetadata || v == view::kTranslation)) {
    c.current_view.set(view::kTranscript);
    return;
  }
  // The innermost open thing: preferences over a clip over a video.
  if (c.preferences_open.peek())
    c.preferences_open.set(false);
  else if (c.open_clip.peek())
    c.open_clip.set(std::nullopt);
  else if (c.open_video.peek()) {
    // The view changes along with the video, since the transcript view would be left without one.
    // Closing a clip leaves the view alone.
    c.open_video.set(std::nullopt);
    c.current_view.set(view::kVideos);
  }
}

void use_root_page_scripts(rx::Cx& cx, const RootCells& c) {
  cx.once([&] {
    // Nothing comes back from the typing defaults; its channel is dropped.
    cx.eval(script("text-field-defaults.js"));
    return true;
  });
  cx.once([&] {
    // The callback holds its own copy of the cells because the receiver runs on long after this
    // render.
    cx.spawn(receive_strings(cx.eval(script("prefs-shortcut.js")), "prefs",
                             [c](std::string_view m) {
                               if (m == "open-prefs") c.preferences_open.set(true);
                             }));
    return true;
  });
  cx.once([&] {
    // Decided once: signed out at the first render means no view shortcuts.
    if (c.session.peek())
      cx.spawn(receive_strings(cx.eval(script("nav-shortcuts.js")), "shortcuts",
                               [c](std::string_view m) { apply_nav_message(c, m); }));
    return true;
  });
  cx.once([&] {
    cx.spawn(receive_strings(cx.eval(script("escape.js")), "esc", [c](std::string_view m) {
      if (m == "escape") dispatch_escape(c);
    }));
    return true;
  });
}

}  // namespace tv
