#pragma once
// The media under a queued post's text, drawn from the decision made at load
// (PostMedia): an image grid, a local export or a stored video in the page's
// own <video>, a clip cover with a play badge, or nothing. Stored media load
// through a signed address fetched once per mounted card (a stored video
// with a cover asks for it when played); an address that is not http(s)
// counts as a failed load. Also the posting account's line.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "app/social/x_client.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/schedule/post_media.h"
#include "ui/schedule/scheduled_tasks.h"

namespace tv {

using ScheduleSessionSignal = rx::Signal<std::optional<Session>>;
using ScheduleServicesPtr = std::shared_ptr<const ScheduleServices>;

struct SchedImageThumbProps {
  std::string key;
  ScheduleSessionSignal session;
  ScheduleServicesPtr services;
  bool operator==(const SchedImageThumbProps&) const = default;
};
rx::El SchedImageThumb(rx::Cx& cx, const SchedImageThumbProps& p);

struct SchedVideoPlayerProps {
  std::string key;
  std::string aspect;
  std::optional<std::string> cover;
  ScheduleSessionSignal session;
  ScheduleServicesPtr services;
  bool operator==(const SchedVideoPlayerProps&) const = default;
};
rx::El SchedVideoPlayer(rx::Cx& cx, const SchedVideoPlayerProps& p);

struct PostVideoCardProps {
  std::string src;
  std::string aspect;
  std::optional<std::string> poster;
  bool operator==(const PostVideoCardProps&) const = default;
};
rx::El PostVideoCard(rx::Cx& cx, const PostVideoCardProps& p);

// The element for one decision; an empty element for Kind::None.
rx::El scheduled_post_media(const PostMedia& media, ScheduleSessionSignal session,
                            ScheduleServicesPtr services);

// Avatar, name (only when it has more than white space) and "@handle", or the
// placeholder circle and "X account" when the id is not in the list.
rx::El scheduled_account_row(const std::vector<XAccount>& accounts, const std::string& x_account_id);

}  // namespace tv
