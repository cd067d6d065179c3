/*
 * Runs the composer's slow work: loading accounts, saving drafts after a pause, uploading videos
 * and publishing. The entry functions check the shared ComposerCells on the UI loop and spawn
 * tasks, which hand blocking service calls to the pool and write the answers back into the cells.
 * Drafts and publishing meet in draft_save_seq, draft_saves_running and draft_id: after a
 * successful X post of a new form, waiting saves are made stale, sent ones are waited for, and
 * then the draft is deleted. A publish sets busy before its task is spawned, and the task clears
 * it once the answer is in.
 */
#include "ui/social/composer/composer_work.h"

#include <fmt/format.h>

#include <thread>
#include <utility>

#include "base/log.h"
#include "base/unicode.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"
#include "ui/common/job_failure.h"
#include "ui/social/composer/composer_text.h"

namespace tv {

namespace {

// The result follows the order of the loaded list, not of the selection: with b, a loaded and both
// selected, b comes first and so becomes the primary account of a publish. While the accounts are
// loading or have failed, the result is empty whatever is selected.
std::vector<XAccount> selected_x_accounts(const AccountsLoad& load, const std::set<std::string>& selected) {
  std::vector<XAccount> out;
  if (const auto* loaded = std::get_if<std::vector<XAccount>>(&load))
    for (const XAccount& a : *loaded)
      if (selected.contains(a.id)) out.push_back(a);
  return out;
}

// One selection set holds the ids of both kinds of account, so an id that is not found in this
// list is simply passed over.
std::vector<ZernioAccount> selected_zernio_accounts(const std::vector<ZernioAccount>& all,
                                                    const std::set<std::string>& selected) {
  std::vector<ZernioAccount> out;
  for (const ZernioAccount& a : all)
    if (selected.contains(a.id)) out.push_back(a);
  return out;
}

// An empty list counts as ready, which lets a text-only post through. Callers check separately
// whether there is any image at all.
bool all_ready(const std::vector<ComposerImage>& images) {
  for (const ComposerImage& i : images)
    if (!std::holds_alternative<upload::Ready>(i.status)) return false;
  return true;
}

std::optional<std::string> ready_key(const VideoUploadState& state) {
  if (const auto* ready = std::get_if<upload::Ready>(&state)) return ready->key;
  return std::nullopt;
}

// Both layers of the result, the join and the service's own answer, are opened without a further
// check, so job_failure has to be asked first.
VideoUploadState video_state_of(rx::Joined<base::Result<std::string>>& joined) {
  if (auto failure = job_failure(joined)) return upload::Failed{std::move(*failure)};
  return upload::Ready{joined.value().value()};
}

// ---- accounts

rx::Task<void> refresh_x_accounts(std::shared_ptr<const ComposerServices> services, Session session,
                                  ComposerCells cells) {
  auto job = rx::run_blocking([services, session] { return services->fetch_x_accounts(session); });
  auto joined = co_await job;
  if (!joined.ok()) co_return;
  auto& result = joined.value();
  // An error replaces only the Loading state: accounts already on show stay when a refresh fails.
  if (!result.ok()) {
    if (std::holds_alternative<load::Loading>(cells.x_accounts.peek()))
      cells.x_accounts.set(load::Failed{result.error().message()});
    co_return;
  }
  std::vector<XAccount> accounts = std::move(result).value();
  // The job captures its own copy of the list, which leaves this one free to be moved into the
  // cell at the end.
  auto write_job = rx::run_blocking([services, accounts] {
    services->write_accounts_cache(accounts);
    return 0;
  });
  co_await write_job;
  // A default is picked only when nothing is selected, so a choice made by the user or brought by
  // a draft is kept. This has to come before the move below, which empties the list.
  if (!accounts.empty() && cells.selected_accounts.peek().empty())
    cells.selected_accounts.write()->insert(accounts.front().id);
  cells.x_accounts.set(std::move(accounts));
}

rx::Task<void> refresh_zernio_accounts(std::shared_ptr<const ComposerServices> services, Session session,
                                       ComposerCells cells) {
  auto job = rx::run_blocking([services, session] { return services->fetch_zernio_accounts(session); });
  auto joined = co_await job;
  // On a failure the cell keeps what it had, and nothing is reported.
  if (!joined.ok() || !joined.value().ok()) co_return;
  cells.zernio_accounts.set(std::move(joined.value()).value());
}

// ---- autosave

struct PendingSave {
  std::string text;
  std::set<std::string> selected;
  std::vector<std::string> image_keys;
  // Empty when no draft existed as the save was queued; save_draft_later then looks again for an
  // id that has arrived since.
  std::optional<std::string> draft_id;
  // The value draft_save_seq was given for this save. The save goes on only while the cell still
  // holds it.
  std::uint64_t seq = 0;
};

// Until no draft save is on its way: the id the last one was given is then
// in `draft_id`.
rx::Task<void> until_draft_saves_answered(ComposerCells cells) {
  while (cells.draft_saves_running.peek() > 0) co_await rx::sleep_ms(20);
}

// Sends only the last of a run of changes. With changes at 0 and 1000 ms the saves get, say, seq 1
// and 2: the first wakes at about 1500 ms, finds 2 in the cell and stops, and the second goes on
// at about 2500 ms.
rx::Task<void> save_draft_later(PendingSave save, ComposerCells cells, PostComposerProps props) {
  co_await rx::sleep_ms(kDraftSaveDelayMs);
  if (cells.draft_save_seq.peek() != save.seq) co_return;
  // A save still on its way may be the one creating the draft: this one
  // waits for it and updates the draft it made. Two saves sent without an
  // id would make two drafts, the first left behind in the drafts list.
  co_await until_draft_saves_answered(cells);
  // Checked again because a newer change or a publish may have raised the counter during the wait
  // above.
  if (cells.draft_save_seq.peek() != save.seq) co_return;
  // An id captured when the save was queued is kept; otherwise the one left by the save just
  // waited for is taken.
  if (!save.draft_id) save.draft_id = cells.draft_id.peek();
  // The session is looked up only now, so a save that comes due after a sign-out is dropped.
  const auto session = props.session.peek();
  if (!session) co_return;
  // The account is read when the save is due: by then the accounts have
  // usually loaded, and a selection restored from a draft is found in them.
  const std::string account = draft_account(cells.x_accounts.peek(), cells.zernio_accounts.peek(), save.selected);
  auto services = props.services;
  auto job = rx::run_blocking([services, s = *session, save, account] {
    return services->save_draft(s, account, save.text, save.image_keys, save.draft_id);
  });
  // Raised before the await, so that a publish or a later save that runs in the meantime sees this
  // one and waits.
  cells.draft_saves_running.set(cells.draft_saves_running.peek() + 1);
  auto joined = co_await job;
  // Lowered before the failure check: a failed save that left the count raised would keep
  // until_draft_saves_answered polling forever.
  cells.draft_saves_running.set(cells.draft_saves_running.peek() - 1);
  if (job_failure(joined)) co_return;
  Draft saved = std::move(joined.value()).value();
  // The task does not suspend between lowering the count and this line, so whoever waits for a
  // count of zero finds the new id here.
  cells.draft_id.set(saved.id);
  if (props.on_draft_saved) (*props.on_draft_saved)(std::move(saved));
}

// ---- publishing

struct PublishWork {
  Session session;
  std::string text;
  // Filled only when the post has no video: publish_post sets either these or video_key, never
  // both.
  std::vector<std::string> image_keys;
  std::optional<std::string> video_key;
  std::optional<std::string> quote_tweet_id;
  std::vector<XAccount> x_accounts;  // the first is the primary
  std::vector<ZernioAccount> zernio_accounts;
  // Empty means post now; run_publish chooses between post_to_x and schedule_x_post by it.
  std::optional<std::string> scheduled_at;
  std::optional<PostSource> source;
  std::optional<std::filesystem::path> zernio_video;  // uploaded for the cross-post
  bool keeps_media = false;  // the post's own video: a success leaves the form as it is
};

// The log gets the whole chain of causes, while the form is shown only message().
std::string error_line(const base::Error& e) {
  return e.chain();
}

// Blocking: the Zernio cross-post, reported on standard error. The result
// is the error's message when it failed.
std::optional<std::string> cross_post_to_zernio(const ComposerServices& services, const PublishWork& w) {
  std::optional<std::string> video_url;
  // The upload goes first because the post refers to the video by the URL it returns. If it fails,
  // the function ends here, so no post goes out without its video.
  if (w.zernio_video) {
    auto uploaded = services.upload_zernio_media(w.session, *w.zernio_video);
    if (!uploaded.ok()) {
      base::diag("social", "cross-post upload failed: {}", error_line(uploaded.error()));
      return uploaded.error().message();
    }
    video_url = std::move(uploaded).value();
  }
  std::vector<PublishTarget> targets;
  for (const ZernioAccount& a : w.zernio_accounts) targets.push_back(PublishTarget{a.platform, a.id, std::nullopt});
  auto published = services.publish_zernio_post(w.session, w.text, video_url, targets);
  if (!published.ok()) {
    base::diag("social", "cross-post failed: {}", error_line(published.error()));
    return published.error().message();
  }
  base::diag("social", "cross-post fanned out → id={} status={} targets={}", published.value().post_id,
             published.value().status, targets.size());
  return std::nullopt;
}

void post_to_extra_x_accounts(const ComposerServices& services, const PublishWork& w) {
  // Index 0 is the primary account, which run_publish handles. With three accounts this loop posts
  // for 1 and 2, and a failure for one is logged without stopping the next.
  for (std::size_t i = 1; i < w.x_accounts.size(); ++i) {
    const XAccount& a = w.x_accounts[i];
    auto posted = services.post_to_x(w.session, a.id, w.text, w.image_keys, w.video_key, w.quote_tweet_id);
    if (posted.ok())
      base::diag("social", "extra X posted: {}", posted.value());
    else
      base::diag("social", "extra X failed for {}: {}", a.x_username, error_line(posted.error()));
  }
}

// With keeps_media only the schedule is cleared, and the text, quote and media stay. Callers
// record published_form after this call, since it changes the fields that are compared.
void reset_form(const ComposerCells& cells, bool keeps_media) {
  if (!keeps_media) {
    cells.text.set("");
    cells.quote_url.set("");
    cells.images.set({});
    cells.library_video.set(std::nullopt);
    cells.library_video_upload.set(upload::Idle{});
    cells.form_generation.set(cells.form_generation.peek() + 1);
  }
  cells.schedule_at.set("");
  cells.schedule_mode.set(false);
}

// Does one of two side jobs, picked by cross_post. Their outcome goes to the log only and does not
// touch the form's status.
rx::Task<void> run_in_background(std::shared_ptr<const ComposerServices> services, PublishWork work,
                                 bool cross_post) {
  auto job = rx::run_blocking([services, work, cross_post] {
    if (cross_post)
      cross_post_to_zernio(*services, work);
    else
      post_to_extra_x_accounts(*services, work);
    return 0;
  });
  co_await job;
}

// Only Zernio accounts chosen: the outcome is the cross-post's, so nothing
// claims success before it answered.
rx::Task<void> run_zernio_only(std::shared_ptr<const ComposerServices> services, PublishWork work,
                               ComposerCells cells) {
  auto job = rx::run_blocking([services, work] { return cross_post_to_zernio(*services, work); });
  auto joined = co_await job;
  // Cleared before the outcome is looked at, so that each of the three branches leaves the form
  // usable again.
  cells.busy.set(false);
  if (!joined.ok()) {
    cells.post_status.set(post_status::Failed{"join error: " + joined.error().message});
  } else if (joined.value()) {
    // A value here is the error message of the cross-post; an empty optional means that it
    // succeeded.
    cells.post_status.set(post_status::Failed{*joined.value()});
  } else {
    cells.post_status.set(post_status::Posted{""});
    reset_form(cells, work.keeps_media);
    cells.published_form.set(form_now(cells));
  }
}

rx::Task<void> run_publish(rx::Handle owner, PublishWork work, ComposerCells cells, PostComposerProps props) {
  // The recount goes to counts_owner while that is mounted, and falls back to the composer's own
  // handle otherwise.
  const rx::Handle recount_owner = props.counts_owner.mounted() ? props.counts_owner : owner;
  auto services = props.services;
  // Needs at least one X account. publish_post ensures this by sending a selection without any to
  // run_zernio_only.
  const std::string account = work.x_accounts.front().id;
  std::optional<std::string> failure;
  std::string url;
  // Only posting at once yields a URL for the status; scheduling reports just whether it failed.
  if (!work.scheduled_at) {
    auto job = rx::run_blocking([services, work, account] {
      return services->post_to_x(work.session, account, work.text, work.image_keys, work.video_key,
                                 work.quote_tweet_id);
    });
    auto joined = co_await job;
    failure = job_failure(joined);
    if (!failure) url = joined.value().value();
  } else {
    auto job = rx::run_blocking([services, work, account] {
      return services->schedule_x_post(work.session, account, work.text, *work.scheduled_at, work.image_keys,
                                       work.video_key, work.source, work.quote_tweet_id);
    });
    auto joined = co_await job;
    failure = job_failure(joined);
  }
  cells.busy.set(false);
  if (failure) {
    cells.post_status.set(post_status::Failed{std::move(*failure)});
    co_return;
  }
  // The replacement has gone through by now, and only then is the old scheduled post cancelled, so
  // a failed submission leaves the old one in place. No draft needs deleting here, as
  // autosave_draft does nothing while a post is edited.
  if (props.edit_post) {
    auto cancel = rx::run_blocking(
        [services, s = work.session, id = props.edit_post->post_id] { return services->cancel_scheduled_post(s, id); });
    co_await cancel;
    if (props.scheduled_counts) services->refresh_scheduled_counts(recount_owner, work.session, *props.scheduled_counts);
    if (props.on_close) (*props.on_close)();
    co_return;
  }
  // Makes saves that are still in their delay stale. A save queued with seq 4 wakes, finds 5 and
  // stops instead of writing the posted text back as a draft. This must precede the wait below,
  // which covers only saves already sent.
  cells.draft_save_seq.set(cells.draft_save_seq.peek() + 1);
  // A save already sent would land after the delete and bring the posted
  // draft back; once it is answered, the id it gave is the one deleted.
  co_await until_draft_saves_answered(cells);
  if (auto id = cells.draft_id.peek()) {
    auto del = rx::run_blocking([services, s = work.session, id = *id] { return services->delete_draft(s, id); });
    auto deleted = co_await del;
    // Forgotten whether or not the delete succeeded, so the next save starts a new draft instead
    // of updating the posted one.
    cells.draft_id.set(std::nullopt);
    // The draft is posted: its row would otherwise stay until the next load.
    if (!job_failure(deleted) && props.on_draft_deleted) (*props.on_draft_deleted)(*id);
  }
  if (work.scheduled_at && props.scheduled_counts)
    services->refresh_scheduled_counts(recount_owner, work.session, *props.scheduled_counts);
  if (work.scheduled_at)
    cells.post_status.set(post_status::Scheduled{});
  else
    cells.post_status.set(post_status::Posted{std::move(url)});
  reset_form(cells, work.keeps_media);
  // Taken after the reset, so it matches what the form now holds. Taken before, a cleared form
  // would differ from it and would not be recognised as the one just sent.
  cells.published_form.set(form_now(cells));
}

// ---- videos

rx::Task<void> upload_clip_video_task(std::shared_ptr<const ComposerServices> services, ComposerClip clip,
                                      Session session, rx::Signal<VideoUploadState> state,
                                      std::shared_ptr<bool> running) {
  auto job = rx::run_blocking([services, session, file = clip.video_path] { return services->upload_video(session, file); });
  auto joined = co_await job;
  *running = false;
  VideoUploadState result = video_state_of(joined);
  if (const auto key = ready_key(result); key && clip.source) {
    // Nobody waits for the stamp: the post may go out meanwhile, and the
    // record is written even after the composer has closed.
    std::thread([services, source = *clip.source, file = clip.video_path, key = *key] {
      auto stamped = services->stamp_export_key(source, file, key);
      if (!stamped.ok()) base::diag("posts", "stamp wasabi key on exports: {}", stamped.error().chain());
    }).detach();
  }
  // Comes last because the result is moved away here; the key for the stamp was copied out before.
  state.set(std::move(result));
}

rx::Task<void> upload_library_video_task(std::shared_ptr<const ComposerServices> services,
                                         std::filesystem::path video, Session session, ComposerCells cells) {
  auto job = rx::run_blocking([services, session, video] { return services->upload_video(session, video); });
  auto joined = co_await job;
  // The video may have been removed or replaced while this one went up: its
  // key must not make the other one look ready.
  if (cells.library_video.peek() != video) co_return;
  cells.library_video_upload.set(video_state_of(joined));
}

}  // namespace

// Images still uploading or failed are skipped: Ready k1, Uploading, Ready k2 gives k1, k2. A
// draft can be saved with what is there, but a publish must also ask all_ready, or it would go out
// with images left out.
std::vector<std::string> ready_image_keys(const std::vector<ComposerImage>& images) {
  std::vector<std::string> keys;
  for (const ComposerImage& i : images)
    if (const auto* ready = std::get_if<upload::Ready>(&i.status)) keys.push_back(ready->key);
  return keys;
}

// The entries are Ready from the start, so they never hold back a publish. Ids count from 0 and
// labels from 1: two keys give orig-0 with "Image 1" and orig-1 with "Image 2".
std::vector<ComposerImage> images_from_keys(const std::vector<std::string>& keys) {
  std::vector<ComposerImage> out;
  for (std::size_t i = 0; i < keys.size(); ++i)
    out.push_back(ComposerImage{upload::Ready{keys[i]}, fmt::format("orig-{}", i), fmt::format("Image {}", i + 1),
                                "", std::nullopt});
  return out;
}

std::string draft_account(const AccountsLoad& x_accounts, const std::vector<ZernioAccount>& zernio,
                          const std::set<std::string>& selected) {
  // Empty until the X accounts have loaded, in which case a selected Zernio account is taken even
  // if an X account is selected too.
  const auto x = selected_x_accounts(x_accounts, selected);
  if (!x.empty()) return x.front().id;
  const auto z = selected_zernio_accounts(zernio, selected);
  if (!z.empty()) return z.front().id;
  return "";
}

bool has_post_video(const PostComposerProps& p) {
  // While a post is edited only its own video key counts, and a clip in the props is not looked
  // at.
  return p.edit_post ? p.edit_post->video_key.has_value() : p.clip.has_value();
}

PublishedForm form_now(const ComposerCells& c) {
  // The values are matched to the fields of PublishedForm by position. Several share a type, so
  // swapping text and quote_url, for example, would still compile.
  return {c.selected_accounts.peek(), c.text.peek(),         c.quote_url.peek(),  c.images.peek(),
          c.library_video.peek(),     c.schedule_mode.peek(), c.schedule_at.peek()};
}

bool can_publish(const ComposerCells& c, const PostComposerProps& p) {
  const auto& images = c.images.read();
  bool media_ready = false;
  bool media_present = false;
  // A library video comes before the post's own video, and that before the images; publish_post
  // follows the same order. For a video, ready and present are one and the same, so an unfinished
  // upload blocks the button even when there is text.
  if (c.library_video.read()) {
    media_ready = media_present = ready_key(c.library_video_upload.read()).has_value();
  } else if (has_post_video(p)) {
    media_ready = media_present = ready_key(c.clip_video_upload.read()).has_value();
  } else {
    // With no images this gives ready but not present, so the post then needs text. With one image
    // still uploading both are false.
    media_ready = all_ready(images);
    media_present = !images.empty() && media_ready;
  }
  const bool time_ok = !c.schedule_mode.read() || !base::text::trim(c.schedule_at.read()).empty();
  // The render reads every field form_now compares (the quote in its status).
  const auto& published = c.published_form.read();
  if (published && *published == form_now(c)) return false;
  return !c.busy.read() && !c.selected_accounts.read().empty() && media_ready && time_ok &&
         (!base::text::trim(c.text.read()).empty() || media_present);
}

void load_composer_accounts(const rx::Handle& owner, const ComposerCells& c, const PostComposerProps& p) {
  const auto session = p.session.read();
  if (!session) {
    c.x_accounts.set(load::Failed{"Log in to load your X accounts."});
    return;
  }
  // Accounts already in the cell give a default selection at once, without waiting for the
  // refresh. The cells are peeked, so that only the session is followed here.
  if (const auto* loaded = std::get_if<std::vector<XAccount>>(&c.x_accounts.peek()))
    if (!loaded->empty() && c.selected_accounts.peek().empty())
      c.selected_accounts.write()->insert(loaded->front().id);
  owner.spawn(refresh_x_accounts(p.services, *session, c));
  owner.spawn(refresh_zernio_accounts(p.services, *session, c));
}

void autosave_draft(const rx::Handle& owner, const ComposerCells& c, const PostComposerProps& p) {
  // All three cells are read before the first return, so that they are followed even on a run that
  // saves nothing.
  const std::string text = c.text.read();
  const auto& images = c.images.read();
  const auto& selected = c.selected_accounts.read();
  if (p.edit_post) return;
  PendingSave save;
  save.text = text;
  save.selected = selected;
  save.image_keys = ready_image_keys(images);
  // A blank form without finished images is not saved, so the clearing done by reset_form does not
  // start a new draft.
  if (base::text::trim(text).empty() && save.image_keys.empty()) return;
  // A new number makes each save queued earlier stale. It is peeked, since following a cell that
  // is written here would set off another run.
  save.seq = c.draft_save_seq.peek() + 1;
  c.draft_save_seq.set(save.seq);
  save.draft_id = c.draft_id.peek();
  owner.spawn(save_draft_later(std::move(save), c, p));
}

void publish_post(const rx::Handle& owner, const ComposerCells& c, const PostComposerProps& p) {
  // One publish at a time: a second click would post the same text twice.
  // A click on a button not yet drawn disabled is refused here too, and so is
  // the form a publish has just sent.
  if (c.busy.peek()) return;
  if (const auto& published = c.published_form.peek(); published && *published == form_now(c)) return;
  const auto session = p.session.peek();
  if (!session) return;
  PublishWork w;
  w.session = *session;
  w.text = std::string(base::text::trim(c.text.peek()));
  const auto library_video = c.library_video.peek();
  if (library_video) {
    w.video_key = ready_key(c.library_video_upload.peek());
    // The checks behind the button are repeated on the values at the time of the click, which may
    // be newer than the last drawing.
    if (!w.video_key) return;
  } else if (has_post_video(p)) {
    w.video_key = ready_key(c.clip_video_upload.peek());
    if (!w.video_key) return;
  } else {
    w.image_keys = ready_image_keys(c.images.peek());
    if (!all_ready(c.images.peek())) return;
  }
  if (w.text.empty() && !w.video_key && w.image_keys.empty()) return;
  const auto selected = c.selected_accounts.peek();
  w.x_accounts = selected_x_accounts(c.x_accounts.peek(), selected);
  w.zernio_accounts = selected_zernio_accounts(c.zernio_accounts.peek(), selected);
  // can_publish asks only that something is selected. Here the ids must also be found among the
  // loaded accounts, or there is nowhere to send the post.
  if (w.x_accounts.empty() && w.zernio_accounts.empty()) return;
  if (c.schedule_mode.peek()) {
    if (base::text::trim(c.schedule_at.peek()).empty()) return;
    w.scheduled_at = scheduled_time_string(c.schedule_at.peek(), p.services->now_unix_secs());
  }
  w.quote_tweet_id = tweet_id_from_quote(c.quote_url.peek());
  if (p.edit_post)
    w.source = p.edit_post->source;
  else if (p.clip)
    w.source = p.clip->source;
  // The cross-post uploads from a local file and not from the storage key, so the path is kept
  // beside video_key.
  if (library_video)
    w.zernio_video = *library_video;
  else if (p.clip)
    w.zernio_video = p.clip->video_path;
  w.keeps_media = has_post_video(p);
  // Set before anything is spawned, so a second click already finds it. Every refusal has to stay
  // above this line, because only a spawned task clears it again.
  c.busy.set(true);
  c.post_status.set(post_status::Idle{});
  if (w.x_accounts.empty()) {
    owner.spawn(run_zernio_only(p.services, std::move(w), c));
    return;
  }
  // The side tasks get copies and w is moved only in the last spawn; moved any earlier, it would
  // leave the others without accounts.
  if (!w.zernio_accounts.empty()) owner.spawn(run_in_background(p.services, w, true));
  if (w.x_accounts.size() > 1) owner.spawn(run_in_background(p.services, w, false));
  owner.spawn(run_publish(owner, std::move(w), c, p));
}

}  // namespace tv

namespace tv {

void upload_clip_video(const rx::Handle& owner, const ComposerCells& c, const PostComposerProps& p,
                       const std::shared_ptr<bool>& running) {
  const auto session = p.session.read();
  if (p.edit_post || !p.clip) return;
  // A failed upload has no key and has lowered the flag, so the next change of the session tries
  // it again. The flag is raised only after all the returns, as nothing but the task lowers it.
  if (ready_key(c.clip_video_upload.peek()) || *running) return;
  if (!session) return;
  *running = true;
  c.clip_video_upload.set(upload::Uploading{});
  owner.spawn(upload_clip_video_task(p.services, *p.clip, *session, c.clip_video_upload, running));
}

void attach_library_video(const rx::Handle& owner, const ComposerCells& c, const PostComposerProps& p,
                          std::filesystem::path video) {
  const auto session = p.session.peek();
  if (!session) return;
  // A post carries either images or a video, so the images go. The cell must name the new video
  // before the task ends, because the task compares its own path with it.
  c.images.set({});
  c.library_video.set(video);
  c.library_video_upload.set(upload::Uploading{});
  owner.spawn(upload_library_video_task(p.services, std::move(video), *session, c));
}

}  // namespace tv
