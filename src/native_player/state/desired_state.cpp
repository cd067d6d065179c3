/*
 * Keeps the wishes for the player behind small locks or in atomics, so writers and the reader
 * exchange copies instead of sharing data. A setter stores its value, frees the lock and then runs
 * the wake callback on the writer's own thread. Plain reads leave a wish in place, while seeks and
 * changed crop segments are taken and so cleared for the next read. A new video path also starts a
 * build, and arrow presses keep a running target so that quick presses add up.
 */
#include "native_player/state/desired_state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/log.h"
#include "native_player/player/build.h"

namespace tv::player {

namespace {

double clean_field(double v, double lo, double hi) {
  // Tested before the clamp because std::clamp would hand NaN back unchanged. Infinity becomes 0
  // too, not the nearer limit, while a finite 40000 with a limit of 32767 is cut to 32767.
  if (!std::isfinite(v)) return 0.0;
  return std::clamp(v, lo, hi);
}

template <class T, class V>
void write_slot(std::mutex& mu, std::optional<T>& slot, V&& value) {
  std::lock_guard lk(mu);
  slot = std::forward<V>(value);
}

template <class T>
std::optional<T> read_slot(std::mutex& mu, const std::optional<T>& slot) {
  std::lock_guard lk(mu);
  return slot;
}

}  // namespace

StageRect sanitize_stage_rect(StageRect r) {
  // A window larger than 2^15 px on a side is refused by X; positions stay
  // within the same range so offsets cannot overflow a window coordinate.
  constexpr double kMax = 32767.0;
  return StageRect{clean_field(r.x, -kMax, kMax), clean_field(r.y, -kMax, kMax), clean_field(r.w, 0.0, kMax),
                   clean_field(r.h, 0.0, kMax)};
}

DesiredPlayerState::DesiredPlayerState(base::Clock& clock, SpawnBuild spawn_build)
    : clock_(clock), spawn_build_(std::move(spawn_build)) {}

void DesiredPlayerState::set_desired_video(const std::optional<std::string>& path) {
  {
    std::lock_guard lk(video_mu_);
    // A repeated path returns with neither a build nor a wake. Only the text is compared, so
    // /a/./b.mp4 equals /a/b.mp4, but a symlink to the same file counts as a new video.
    if (path && video_ &&
        std::filesystem::path(*video_).lexically_normal() == std::filesystem::path(*path).lexically_normal()) {
      return;
    }
    video_ = path;
  }
  if (path) {
    std::int64_t start_ms = 0;
    // The range is read at this moment, so it has to be written before the video; otherwise the
    // build gets 0 or the previous range's start.
    if (auto r = desired_range()) start_ms = r->start_ms;
    log_open_elapsed("set_desired_video -> spawn bg build");
    if (spawn_build_) spawn_build_(*path, start_ms);
  }
  wake();
}

std::optional<std::string> DesiredPlayerState::desired_video() { return read_slot(video_mu_, video_); }

void DesiredPlayerState::set_desired_seek(std::int64_t ms) {
  base::diag("diag/scrub", "set_desired_seek ms={}", ms);
  // Forgets the arrow target, so an arrow press right after this seek counts from the published
  // position.
  arrow_target_.store(kNoTarget);
  {
    std::lock_guard lk(seek_mu_);
    seek_ = ms;
  }
  wake();
}

std::optional<std::int64_t> DesiredPlayerState::take_desired_seek() {
  std::lock_guard lk(seek_mu_);
  // Several seeks written between two takes collapse into the last one.
  return std::exchange(seek_, std::nullopt);
}

void DesiredPlayerState::set_desired_range(std::int64_t start_ms, std::int64_t end_ms) { write_slot(range_mu_, range_, PlayRange{start_ms, end_ms});
  wake();
}

std::optional<PlayRange> DesiredPlayerState::desired_range() { return read_slot(range_mu_, range_); }

void DesiredPlayerState::set_stage_rect(bool visible, StageRect rect) {
  {
    std::lock_guard lk(stage_mu_);
    stage_.visible = visible;
    stage_.rect = sanitize_stage_rect(rect);
  }
  wake();
}

void DesiredPlayerState::set_stage_backdrop(bool open) {
  {
    std::lock_guard lk(stage_mu_);
    stage_.backdrop = open;
  }
  wake();
}

void DesiredPlayerState::set_overlay_editing(bool editing) {
  overlay_editing_.store(editing);
  wake();
}

StageWish DesiredPlayerState::stage() {
  std::lock_guard lk(stage_mu_);
  return stage_;
}

void DesiredPlayerState::set_desired_crop_aspect(std::optional<float> aspect) {
  // A ratio that is NaN, infinite, zero or negative clears the wish instead of keeping the
  // previous one.
  if (aspect && !(std::isfinite(*aspect) && *aspect > 0.0f)) aspect.reset();
  write_slot(crop_mu_, crop_aspect_, aspect);
  wake();
}

std::optional<float> DesiredPlayerState::desired_crop_aspect() { return read_slot(crop_mu_, crop_aspect_); }

void DesiredPlayerState::set_desired_crop_segments(std::vector<CropCenterSegment> segments) {
  {
    std::lock_guard lk(segments_mu_);
    segments_ = std::move(segments);
  }
  segments_changed_.store(true);
  wake();
}

std::optional<std::vector<CropCenterSegment>> DesiredPlayerState::take_changed_crop_segments() {
  // The setter stores the list before raising the flag, and here the flag drops before the list is
  // read. A write landing in between leaves the flag up, so a list may be returned twice but is
  // not missed.
  if (!segments_changed_.exchange(false)) return std::nullopt;
  std::lock_guard lk(segments_mu_);
  return segments_;
}

void DesiredPlayerState::set_desired_playing(bool playing) { write_slot(playing_mu_, playing_, playing);
  wake();
}
std::optional<bool> DesiredPlayerState::desired_playing() { return read_slot(playing_mu_, playing_); }

void DesiredPlayerState::set_desired_rate(float rate) { write_slot(rate_mu_, rate_, rate);
  wake();
}
std::optional<float> DesiredPlayerState::desired_rate() { return read_slot(rate_mu_, rate_); }

void DesiredPlayerState::set_desired_gaps(std::vector<Gap> gaps) { write_slot(gaps_mu_, gaps_, std::move(gaps));
  wake();
}
std::optional<std::vector<Gap>> DesiredPlayerState::desired_gaps() { return read_slot(gaps_mu_, gaps_); }

void DesiredPlayerState::set_desired_overlay_html(std::string html) { write_slot(html_mu_, html_, std::move(html));
  wake();
}
std::optional<std::string> DesiredPlayerState::desired_overlay_html() { return read_slot(html_mu_, html_); }

void DesiredPlayerState::set_desired_overlay_data(std::string json) { write_slot(data_mu_, data_, std::move(json));
  wake();
}
std::optional<std::string> DesiredPlayerState::desired_overlay_data() { return read_slot(data_mu_, data_); }

void DesiredPlayerState::arrow_seek(std::int64_t dir, std::int64_t min_ms, std::int64_t max_ms) {
  std::call_once(origin_once_, [&] { origin_ms_ = clock_.mono_ms(); });
  if (min_ms > max_ms) std::swap(min_ms, max_ms);
  const std::int64_t now_ms = clock_.mono_ms() - origin_ms_;
  const std::int64_t age = std::max<std::int64_t>(0, now_ms - arrow_press_ms_.load());
  const std::int64_t last = arrow_target_.load();
  // From a published 42000, a forward press targets 52000, and another 300 ms later targets 62000
  // even if playback has not caught up.
  const std::int64_t base = (last != kNoTarget && age < 600) ? last : PUBLISHED_SOURCE_MS.load();
  // Computed in 128 bits so that a large dir cannot overflow before the clamp.
  const __int128 wide = static_cast<__int128>(base) + static_cast<__int128>(dir) * 10000;
  const std::int64_t target = static_cast<std::int64_t>(
      std::clamp<__int128>(wide, static_cast<__int128>(min_ms), static_cast<__int128>(max_ms)));
  arrow_target_.store(target);
  arrow_press_ms_.store(now_ms);
  base::diag("diag/arrow-seek", "dir={} base={} target={} (last_target={} age={}ms)", dir, base, target, last, age);
  {
    // Written directly, since set_desired_seek would clear the target just stored.
    std::lock_guard lk(seek_mu_);
    seek_ = target;
  }
  wake();
}

void DesiredPlayerState::set_wake(std::function<void()> wake) {
  std::lock_guard lk(wake_mu_);
  wake_ = std::move(wake);
}

void DesiredPlayerState::wake() {
  std::function<void()> w;
  {
    std::lock_guard lk(wake_mu_);
    // Calling a copy lets the callback write wishes or replace itself without deadlocking on this
    // mutex.
    w = wake_;
  }
  // Outside every lock: the wake may run the reconciler, which reads the slots.
  if (w) w();
}

void DesiredPlayerState::mark_open_click() {
  {
    std::lock_guard lk(click_mu_);
    click_mono_ms_ = clock_.mono_ms();
  }
  base::diag("open/wallclock", "CLICK");
}

void DesiredPlayerState::log_open_elapsed(std::string_view label) {
  std::optional<std::int64_t> click = read_slot(click_mu_, click_mono_ms_);
  if (!click) return;
  base::diag("open/wallclock", "+{}ms {}", std::max<std::int64_t>(0, clock_.mono_ms() - *click), label);
}

DesiredPlayerState& desired_state() {
  // Never deleted, so threads still running at process exit can use it.
  static DesiredPlayerState* state = new DesiredPlayerState(
      base::clock(), [](const std::string& path, std::int64_t start_ms) { start_player_build(path, start_ms); });
  return *state;
}

}  // namespace tv::player
