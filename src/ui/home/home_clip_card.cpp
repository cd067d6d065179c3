/*
 * Draws a clip card and, on a click, prepares the player before handing the clip to the caller's
 * callback. Player calls go through a replaceable interface, looked up at the moment of the click
 * and backed by the native player's desired state when nothing is installed. The installed pointer
 * is shared by the whole process.
 */
#include "ui/home/home_clip_card.h"

#include <string>

#include "base/encoding.h"
#include "base/unicode.h"
#include "native_player/state/desired_state.h"
#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The native player's desired state, for every caller that installed nothing else.
class NativePlayer final : public PlayerRequests {
 public:
  void mark_open_click() override { player::desired_state().mark_open_click(); }
  void set_desired_range(std::int64_t start_ms, std::int64_t end_ms) override {
    player::desired_state().set_desired_range(start_ms, end_ms);
  }
  void set_desired_video(const std::optional<std::filesystem::path>& path) override {
    player::desired_state().set_desired_video(path ? std::optional<std::string>(path->string()) : std::nullopt);
  }
};

// Returns a reference to the pointer itself, so the same function serves for reading and for
// replacing it.
PlayerRequests*& installed() {
  static PlayerRequests* p = nullptr;
  return p;
}

void open_clip(const Clip& clip, const rx::Callback<void(Clip)>& on_open) {
  // Without a current workspace there is no file, and nothing opens.
  std::optional<std::filesystem::path> video = video_path_for_uuid(clip.video_uuid);
  // Leaving here, before the click is marked, means a clip without a video path changes no player
  // state and does not reach on_open.
  if (!video) return;
  PlayerRequests& player = player_requests();
  player.mark_open_click();
  // Moves the clip to the top of the recent lists; not awaited.
  touch_clip_in_background(clip.video_uuid, clip.uuid);
  player.set_desired_range(clip.start_ms, clip.end_ms);
  player.set_desired_video(*video);
  on_open(clip);
}

}  // namespace

// The fallback is a function-local static, so the returned reference stays valid for the life of
// the program. An installed object is not owned here and must outlive its use.
PlayerRequests& player_requests() {
  static NativePlayer native;
  return installed() ? *installed() : native;
}

void set_player_requests(PlayerRequests* p) {
  installed() = p;
}

std::string home_clip_label(const Clip& clip) {
  // A title of spaces trims to nothing and falls through to the text, just as a missing title
  // does. The trimmed view points into the clip, so it is copied into a string before returning.
  if (clip.title) {
    std::string_view t = base::text::trim(*clip.title);
    if (!t.empty()) return std::string(t);
  }
  return std::string(base::text::trim(clip.text));
}

El HomeClipCard(rx::Cx&, const HomeClipCardProps& p) {
  // Each id is encoded separately, so a slash inside one cannot add a path segment to the cover's
  // address.
  const std::string cover =
      "/clip-covers/" + base::percent_encode(p.clip.video_uuid) + "/" + base::percent_encode(p.clip.uuid);
  return el("div")
      .cls("scene-card home-clip-card")
      .on("click", [clip = p.clip, on_open = p.on_open](Event&) { open_clip(clip, on_open); })
      .children(el("div")
                    .cls("thumb-wrap")
                    .style("aspect-ratio: 16 / 9;")
                    .child(el("img").attr("src", cover).attr("alt", "Clip cover")),
                el("div").cls("scene-title").text(home_clip_label(p.clip)));
}

}  // namespace tv
