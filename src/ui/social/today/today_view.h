#pragma once
// The Today page, the window's start view: the date and world clocks, the
// posts scheduled for today, three suggested clips, up to three post ideas
// from other clips, and up to four drafts to continue. Its buttons and cards
// only write the root's cells (view, import dialog, new post, open clip).
//
// The ready clips are listed on the blocking pool when the page mounts (a
// large library reads thousands of clip.json files) and the suggestions are
// drawn when the listing arrives. What a post card shows of its media is
// decided once per load, on the pool, for the posts due today.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "app/social/drafts.h"
#include "app/social/scheduled_posts.h"
#include "app/social/x_client.h"
#include "clips/clip_record.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/root/app_view.h"
#include "ui/root/root_cells.h"
#include "ui/schedule/post_media.h"
#include "ui/schedule/scheduled_tasks.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

struct TodayServices {
  std::shared_ptr<const ScheduleServices> schedule = real_schedule_services();
  // Blocking: the workspace's ready clips, newest first.
  std::function<std::vector<Clip>()> ready_clips = list_ready_clips;
  std::function<std::optional<std::filesystem::path>(std::string_view)> resolve = video_path_for_uuid;
  // Starts moving the clip to the top of the clip lists (a thread of its own).
  std::function<void(std::string, std::string)> touch = touch_clip_in_background;
  std::function<std::vector<XAccount>()> read_accounts = read_accounts_cache;
  std::function<void(const std::vector<XAccount>&)> write_accounts = write_accounts_cache;
};
std::shared_ptr<const TodayServices> real_today_services();

struct TodayViewProps {
  rx::Signal<AppView> view;
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::vector<Draft>> drafts;
  rx::Signal<bool> import_open;
  rx::Signal<std::optional<OpenClip>> open_clip;
  rx::Signal<std::optional<DraftToOpen>> draft_to_open;
  rx::Signal<bool> new_post_open;
  std::shared_ptr<const TodayServices> services = real_today_services();
  bool operator==(const TodayViewProps&) const = default;
};
rx::El TodayView(rx::Cx& cx, const TodayViewProps& props);

// A status as one class token: characters other than ASCII letters, digits,
// "-" and "_" become "-".
std::string class_token(std::string_view status);

}  // namespace tv
