/*
 * Draws the cover card and runs the jobs that replace a cover. Both buttons end in
 * start_cover_job, which marks the cover in a window-wide set and spawns the job; run_cover_job
 * takes the mark off again and reports through the card's signals. The card reads that set and
 * those signals, so it renders again when a job starts or ends, and each render stats the cover
 * file anew to build the image URL.
 */
#include "ui/metadata/cover_card.h"

#include <set>
#include <utility>

#include <fmt/format.h>
#include <sys/stat.h>

#include "base/encoding.h"
#include "base/unicode.h"
#include "media/covers.h"
#include "reactive/reactive.h"
#include "ui/metadata/card_status.h"
#include "ui/common/file_patterns.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Covers with a job running, by cover file. Window-wide, so a card made again
// while a job of its cover still runs keeps its buttons disabled.
rx::Signal<std::set<std::filesystem::path>>& covers_in_work() {
  static rx::Signal<std::set<std::filesystem::path>> running;
  return running;
}

// Copied into handlers and jobs, with every copy referring to the same card's signals. The number
// in version means nothing by itself; only its change matters.
struct CoverState {
  rx::Signal<std::uint64_t> version;
  rx::Signal<std::string> status;
};

// Window-owned, as the job itself runs to its end anyway: the running mark
// always goes when it ends. A card gone meanwhile shows nothing of it.
rx::Task<void> run_cover_job(std::filesystem::path cover, std::function<base::Status()> work,
                             CoverState s, std::string success, const char* failed,
                             const char* join_failed) {
  auto job = rx::run_blocking(std::move(work));
  auto joined = co_await job;
  // Comes before the outcome is looked at, so the mark goes on all three paths below. A mark left
  // behind would keep the buttons disabled and make start_cover_job refuse this cover from then
  // on.
  covers_in_work().write()->erase(cover);
  // Two layers can fail: the join, when the work ended without a result, and the status that the
  // work itself returned.
  if (!joined.ok()) {
    s.status.set(fmt::format("{}: {}", join_failed, joined.error().message));
  } else if (!joined.value().ok()) {
    s.status.set(fmt::format("{}: {}", failed, joined.value().error().message()));
  } else {
    s.version.set(s.version.peek() + 1);
    s.status.set(std::move(success));
  }
}

void start_cover_job(const std::filesystem::path& cover, std::function<base::Status()> work,
                     const CoverState& s, std::string success, const char* failed,
                     const char* join_failed) {
  // insert gives false when the cover is already marked, so the check and the mark are one step. A
  // second job for the same cover is dropped without a message.
  if (!covers_in_work().write()->insert(cover).second) return;
  rx::process_scope().spawn(
      run_cover_job(cover, std::move(work), s, std::move(success), failed, join_failed));
}

rx::Task<void> upload_cover(std::filesystem::path video, CoverState s,
                            MetadataServicesPtr services) {
  const std::filesystem::path cover = video_cover_path(video);
  // Spares the user a dialog whose pick would be dropped. start_cover_job still checks again,
  // because another job may have begun while the dialog was open.
  if (covers_in_work().peek().count(cover)) co_return;
  auto picked = co_await desktop::choose_files(cover_file_dialog());
  if (picked.empty()) co_return;  // cancelled: nothing changes
  start_cover_job(
      cover, [services, picture = picked.front(), cover] { return services->import_cover(picture, cover); },
      s, "Cover updated.", "Cover import failed", "Cover import join err");
}

}  // namespace

std::string cover_page_url(const std::filesystem::path& video, std::int64_t stamp) {
  return fmt::format("/covers/{}?v={}", base::percent_encode(base::text::lossy_utf8(video.string())),
                     stamp);
}

desktop::FileDialogOptions cover_file_dialog() {
  return open_one_file_dialog("Image", {"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff"});
}

// The flag alone picks the text; secs is not compared here. With reset false, 12.34 gives "Cover
// set at 12.3s."
std::string cover_frame_message(double secs, bool reset) {
  if (reset) return "Cover set to representative frame.";
  return fmt::format("Cover set at {:.1f}s.", secs);
}

El CoverCard(rx::Cx& cx, const CoverCardProps& p) {
  const CoverState s{cx.signal<std::uint64_t>(0), cx.signal<std::string>("")};
  const rx::Handle self = cx.handle();
  (void)s.version.read();  // a finished job makes the card look again

  const std::filesystem::path cover = video_cover_path(p.video_path);
  const bool busy = covers_in_work().read().count(cover) > 0;
  struct stat st {};
  const bool exists = ::stat(cover.c_str(), &st) == 0;
  // Whole seconds of the file's modification time, with times before 1970 raised to 0. A missing
  // file also gives 0, but then no URL is built.
  const std::int64_t stamp = exists ? std::max<std::int64_t>(0, st.st_mtim.tv_sec) : 0;

  El thumb = exists ? el("img")
                          .cls("metadata-cover-thumb")
                          .attr("src", cover_page_url(p.video_path, stamp))
                          .attr("alt", "Cover")
                    : el("div").cls("metadata-cover-thumb is-empty").text("No cover");

  // Only the wait for the dialog runs on the card's handle; the job that follows goes to the
  // process scope.
  auto upload = [self, video = p.video_path, s, services = p.services](Event&) {
    self.spawn(upload_cover(video, s, services));
  };
  auto from_frame = [video = p.video_path, cover, s, services = p.services,
                     position = p.position_secs](Event&) {
    const double t = position.peek();  // sampled at the click
    // Negated so that a NaN position also counts as a reset, which a plain t < limit would miss.
    // 0.04 resets, while 0.05 captures the frame at that time.
    const bool reset = !(t >= kCoverResetBelowSecs);
    start_cover_job(
        cover, [services, video, cover, t, reset] { return services->cover_at(video, cover, t, reset); },
        s, cover_frame_message(t, reset), "Capture failed", "Capture join err");
  };

  return el("section").cls("metadata-card metadata-info-card").children(
      el("div").cls("metadata-card-head").child(
          el("div").cls("metadata-card-title-cluster").child(
              el("h3").cls("metadata-card-title").text("Cover"))),
      el("div").cls("metadata-info-row metadata-cover-row").child(
          el("div").cls("metadata-cover-controls").children(
              std::move(thumb),
              el("div").cls("metadata-cover-buttons").children(
                  el("button").cls("tb-btn").flag("disabled", busy).text("Upload\u2026")
                      .on("click", upload),
                  el("button").cls("tb-btn")
                      .attr("title", "Use the frame the player is paused on")
                      .flag("disabled", busy)
                      .text("Choose current video frame")
                      .on("click", from_frame)))),
      card_status_line(s.status.read()));
}

}  // namespace tv
