#include "ui/schedule/media_cards.h"

#include <algorithm>
#include <utility>

#include "base/unicode.h"
#include "desktop/media_loopback.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer_preview.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// The signed address of one stored object: none while it loads, and
// `failed` once it cannot be had. It is asked for once `wanted` holds.
struct RemoteAddress {
  rx::Signal<std::optional<std::string>> url;
  rx::Signal<bool> failed;
  rx::Signal<bool> wanted;
};

rx::Task<void> load_address(ScheduleServicesPtr services, Session session, std::string key, RemoteAddress out) {
  auto job = rx::run_blocking([services, session, key] { return services->media_url(session, key); });
  auto joined = co_await job;
  // Another scheme would let a reply point the page at local files or scripts.
  if (joined.ok() && joined.value().ok() && is_web_address(*joined.value()))
    out.url.set(std::move(*joined.value()));
  else
    out.failed.set(true);
}

// Once: after the first render when `at_once`, else when `wanted` is set
// (the effect reads only that flag, which never goes back). Signed out at
// that moment, it stays loading for good.
RemoteAddress use_remote_address(rx::Cx& cx, const std::string& key, ScheduleSessionSignal session,
                                 ScheduleServicesPtr services, bool at_once) {
  RemoteAddress a{cx.signal<std::optional<std::string>>(), cx.signal<bool>(false), cx.signal<bool>(at_once)};
  const rx::Handle self = cx.handle();
  cx.effect([self, a, key, session, services] {
    if (!a.wanted.read()) return;
    const auto current = session.peek();
    if (current) self.spawn(load_address(services, *current, key, a));
  });
  return a;
}

std::string aspect_style(const std::string& aspect) {
  return "aspect-ratio: " + aspect + ";";
}

El video_element(const std::string& aspect, const std::string& src, const std::optional<std::string>& poster,
                 bool autoplay) {
  return el("video")
      .cls("sched-media post-card-video")
      .attr("style", aspect_style(aspect))
      .attr("src", src)
      .attr("poster", poster.value_or(""))
      .flag("controls", true)
      .attr("preload", "auto")
      .attr("playsinline", "true")
      .flag("autoplay", autoplay);
}

El cover_card(const std::string& cover, std::optional<std::string> aspect) {
  El card = el("div").cls("post-preview-video-cover sched-media");
  if (aspect) card.attr("style", aspect_style(*aspect));
  return std::move(card).children(
      el("img").cls("post-preview-video-thumb").attr("src", cover).attr("alt", "clip cover"),
      el("div").cls("post-preview-play-badge").text("\xE2\x96\xB6"));
}

struct PlayableVideoProps {
  std::string src;
  std::string aspect;
  std::optional<std::string> poster;
  bool operator==(const PlayableVideoProps&) const = default;
};

// The page lists up to hundreds of queued videos, and WebKit starts a media
// player for every <video> it is given, which holds the page for minutes:
// a card with a cover shows it as its still, and becomes the video, playing,
// when clicked.
El PlayableVideo(rx::Cx& cx, const PlayableVideoProps& p) {
  const auto played = cx.signal<bool>(false);
  if (played.read() || !p.poster) return video_element(p.aspect, p.src, p.poster, played.peek());
  return cover_card(*p.poster, p.aspect).on("click", [played](rx::Event&) { played.set(true); });
}

El playable_video(std::string src, const std::string& aspect, const std::optional<std::string>& poster) {
  return rx::component(PlayableVideo, PlayableVideoProps{std::move(src), aspect, poster}, "PlayableVideo");
}

}  // namespace

El SchedImageThumb(rx::Cx& cx, const SchedImageThumbProps& p) {
  const RemoteAddress a = use_remote_address(cx, p.key, p.session, p.services, true);
  if (a.failed.read()) return el("div").cls("post-preview-img sched-thumb-failed").text("\xE2\x9C\x95");
  const auto& url = a.url.read();
  if (!url) return el("div").cls("post-preview-img sched-thumb-loading");
  return el("img").cls("post-preview-img").attr("src", *url).attr("alt", "attached image");
}

El SchedVideoPlayer(rx::Cx& cx, const SchedVideoPlayerProps& p) {
  // A card with a cover shows it and asks for the video's address only when
  // played, as a local export waits for its click: each address is a
  // request to the backend, and a page lists up to hundreds of videos that
  // are mostly never played.
  const RemoteAddress a = use_remote_address(cx, p.key, p.session, p.services, !p.cover);
  if (const auto& url = a.url.read()) {
    if (p.cover) return video_element(p.aspect, *url, p.cover, true);
    return playable_video(*url, p.aspect, p.cover);
  }
  if (a.failed.read()) return p.cover ? cover_card(*p.cover, p.aspect) : El();
  if (p.cover && !a.wanted.read())
    return cover_card(*p.cover, p.aspect).on("click", [wanted = a.wanted](rx::Event&) { wanted.set(true); });
  return el("div")
      .cls("post-preview-video-cover sched-media sched-thumb-loading sched-media-loading")
      .attr("style", aspect_style(p.aspect));
}

El PostVideoCard(rx::Cx&, const PostVideoCardProps& p) {
  // The page's media engine plays only http(s): a local export goes through
  // the loopback server when the window runs one.
  return playable_video(desktop::media_address(p.src), p.aspect, p.poster);
}

El scheduled_post_media(const PostMedia& m, ScheduleSessionSignal session,
                        ScheduleServicesPtr services) {
  switch (m.kind) {
    case PostMedia::Kind::Images: {
      const std::size_t k = std::min<std::size_t>(m.image_keys.size(), 4);
      El grid = el("div").cls("post-preview-images n" + std::to_string(k) + " sched-media");
      for (const auto& key : m.image_keys) {
        grid.child(rx::component(SchedImageThumb, SchedImageThumbProps{key, session, services}, "SchedImageThumb")
                       .key(key));
      }
      return grid;
    }
    case PostMedia::Kind::LocalVideo:
      return rx::component(PostVideoCard, PostVideoCardProps{m.local_src, m.aspect, m.cover}, "PostVideoCard");
    case PostMedia::Kind::RemoteVideo:
      return rx::component(SchedVideoPlayer,
                           SchedVideoPlayerProps{m.video_key.value_or(""), m.aspect, m.cover, session, services},
                           "SchedVideoPlayer");
    case PostMedia::Kind::Cover:
      return cover_card(m.cover.value_or(""), std::nullopt);
    case PostMedia::Kind::None:
      break;
  }
  return El();
}

El scheduled_account_row(const std::vector<XAccount>& accounts, const std::string& x_account_id) {
  auto it = std::find_if(accounts.begin(), accounts.end(), [&](const XAccount& a) { return a.id == x_account_id; });
  const XAccount* account = it == accounts.end() ? nullptr : &*it;
  El row = el("div").cls("sched-account");
  // A picture address from the backend is shown only when it is a web one.
  if (account && account->profile_image_url && is_web_address(*account->profile_image_url))
    row.child(el("img").cls("sched-account-avatar").attr("src", *account->profile_image_url).attr("alt", ""));
  else
    row.child(el("div").cls("sched-account-avatar"));
  if (account && account->x_name && !base::text::trim(*account->x_name).empty())
    row.child(el("span").cls("sched-account-name").text(*account->x_name));
  row.child(el("span").cls("sched-account-handle").text(account ? "@" + account->x_username : "X account"));
  return row;
}

}  // namespace tv
