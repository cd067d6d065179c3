/*
 * Builds a table of composer services whose lambdas answer from one shared FakeComposerBackend.
 * The test scripts results, errors and hooks there, the composer calls the services, and the
 * recorded calls are read back by the test. Service calls and the test run on different threads,
 * so the lambdas here touch the backend only under its mutex. Hooks are taken out under the lock
 * but run after it is released, because they may drive the page into further service calls. With
 * while_running a hook can run page events in the middle of a call.
 */
#include "fake_composer_services.h"

#include <fmt/format.h>

#include "reactive/async/executor.h"

namespace tv::testing {

// Must be called off the loop: the wait below would otherwise block the very thread that has to
// run the posted job. The promise is shared because this function can return while set_value is
// still finishing on the other thread.
void while_running(std::function<void()> fn) {
  auto started = std::make_shared<std::promise<void>>();
  auto resumed = started->get_future();
  rx::post([started, fn = std::move(fn)] {
    // Signalled before fn runs, not after. If fn itself waits for the calling job to finish, a
    // later signal would leave the two waiting for each other.
    started->set_value();
    fn();
  });
  resumed.wait();
}

std::shared_ptr<const ComposerServices> fake_composer_services(std::shared_ptr<FakeComposerBackend> b) {
  // Takes the mutex itself, and std::mutex is not recursive, so a service must call this before it
  // locks mu for its answer.
  auto record = [b](ComposerCall c) {
    std::lock_guard lk(b->mu);
    b->calls.push_back(std::move(c));
  };
  ComposerServices s;
  s.read_accounts_cache = [b] {
    std::lock_guard lk(b->mu);
    return b->cache;
  };
  s.write_accounts_cache = [b](const std::vector<XAccount>& a) {
    std::lock_guard lk(b->mu);
    b->cache_writes.push_back(a);
  };
  s.fetch_x_accounts = [b](const Session&) {
    std::lock_guard lk(b->mu);
    return b->x_accounts;
  };
  s.fetch_zernio_accounts = [b](const Session&) {
    std::lock_guard lk(b->mu);
    return b->zernio_accounts;
  };
  s.post_to_x = [b, record](const Session&, const std::string& account, const std::string& text,
                            const std::vector<std::string>& keys, const std::optional<std::string>& video,
                            const std::optional<std::string>& quote) -> base::Result<std::string> {
    std::function<void()> during;
    {
      std::lock_guard lk(b->mu);
      // The exchange empties the slot, so a post started from inside the hook does not run the
      // hook again.
      during = std::exchange(b->during_post, nullptr);
    }
    if (during) during();
    // Recorded before the error is looked at, so a failed post is in the log too. The extra field
    // holds the video key if there is one, otherwise the quote id.
    record({"post", account, text, keys, video ? video : quote});
    std::lock_guard lk(b->mu);
    // The error is not used up: posts and schedules keep failing until the test resets it.
    if (b->post_error) return base::Error(*b->post_error);
    return "https://x.com/" + account + "/status/1";
  };
  s.schedule_x_post = [b, record](const Session&, const std::string& account, const std::string&,
                                  const std::string& at, const std::vector<std::string>& keys,
                                  const std::optional<std::string>& video, const std::optional<PostSource>& source,
                                  const std::optional<std::string>&) -> base::Status {
    // With no video key the extra field falls back to the clip id of the source, so a source of v1
    // and c1 is recorded as "c1". The post's text and quote id are not recorded.
    record({"schedule", account, at, keys,
            video ? video : (source ? std::optional<std::string>(source->clip_uuid) : std::nullopt)});
    std::lock_guard lk(b->mu);
    if (b->post_error) return base::Error(*b->post_error);
    return base::Status();
  };
  s.upload_zernio_media = [record](const Session&, const std::filesystem::path& file) -> base::Result<std::string> {
    record({"zernio-upload", file.string(), "", {}, std::nullopt});
    return "https://media.example/" + file.filename().string();
  };
  s.upload_video = [b, record](const Session&, const std::filesystem::path& file) -> base::Result<std::string> {
    std::function<void()> during;
    {
      std::lock_guard lk(b->mu);
      during = std::exchange(b->during_video, nullptr);
    }
    if (during) during();
    record({"video", file.string(), "", {}, std::nullopt});
    std::lock_guard lk(b->mu);
    if (b->video_error) return base::Error(*b->video_error);
    // The key comes from the file name alone: /ws/v/second.mp4 gives "vkey/second.mp4". Videos of
    // the same name in different folders would get equal keys.
    return "vkey/" + file.filename().string();
  };
  s.stamp_export_key = [record](const PostSource& source, const std::filesystem::path& file, const std::string& key) {
    record({"stamp", file.string(), source.video_uuid + "/" + source.clip_uuid, {}, key});
    return base::Status();
  };
  s.list_images = [b] {
    std::lock_guard lk(b->mu);
    // Both list services raise this one counter, so it does not tell images from videos.
    ++b->listings;
    return b->library_images;
  };
  s.list_local_videos = [b] {
    std::lock_guard lk(b->mu);
    ++b->listings;
    return b->library_videos;
  };
  s.publish_zernio_post = [b, record](const Session&, const std::string& content, const std::optional<std::string>&,
                                      const std::vector<PublishTarget>& targets) -> base::Result<PublishResponse> {
    std::vector<std::string> ids;
    // Each target becomes platform and account in one string, such as "tiktok:z1", in the order
    // given.
    for (const auto& t : targets) ids.push_back(t.platform + ":" + t.account_id);
    record({"zernio", "", content, ids, std::nullopt});
    std::lock_guard lk(b->mu);
    if (b->zernio_error) return base::Error(*b->zernio_error);
    return PublishResponse{"zp-1", "queued"};
  };
  s.save_draft = [b, record](const Session&, const std::string& account, const std::string& text,
                             const std::vector<std::string>& keys,
                             const std::optional<std::string>& id) -> base::Result<Draft> {
    std::function<void()> during;
    {
      std::lock_guard lk(b->mu);
      // Copied and not exchanged, unlike the other hooks, so it stays in place for later saves.
      during = b->during_save;
    }
    if (during) during();
    record({"save", account, text, keys, id});
    std::lock_guard lk(b->mu);
    Draft d;
    // Every save gets a new id, srv-1 and then srv-2, even when an existing draft id was passed
    // in. That id shows up only in the recorded call.
    d.id = fmt::format("srv-{}", ++b->saved);
    d.x_account_id = account;
    d.text = text;
    d.image_keys = keys;
    return d;
  };
  s.delete_draft = [record](const Session&, const std::string& id) {
    record({"delete", id, "", {}, std::nullopt});
    return base::Status();
  };
  s.image_preview = [](const std::filesystem::path& file) -> base::Result<std::string> {
    // The file name stands in place of encoded bytes, so a test can tell from the preview which
    // file it belongs to.
    return "data:image/png;base64," + file.filename().string();
  };
  s.import_image = [](const std::filesystem::path& file) -> base::Result<std::filesystem::path> {
    return std::filesystem::path("/library") / file.filename();
  };
  s.upload_image = [b, record](const Session&, const std::filesystem::path& file) -> base::Result<std::string> {
    std::function<void()> during;
    {
      std::lock_guard lk(b->mu);
      during = std::exchange(b->during_upload, nullptr);
    }
    if (during) during();
    record({"upload", file.string(), "", {}, std::nullopt});
    std::lock_guard lk(b->mu);
    // Checked while the upload is running and before either error returns, so the flag is also set
    // for a failed upload. It catches a file that was deleted too early.
    b->uploaded_file_existed = std::filesystem::exists(file);
    if (b->upload_error) return base::Error(*b->upload_error);
    // Fails for this one name only, so a test can have one image fail among others that succeed.
    if (file.filename() == "broken.png") return base::Error("upload to storage failed (HTTP 403).");
    return "key/" + file.filename().string();
  };
  s.crop_image = [record](const std::filesystem::path& file, const CropShape& shape) -> base::Result<CropVariant> {
    record({"crop", file.string(), std::string(shape.value), {}, std::nullopt});
    // Only the path is made up, /p/a.png becoming /p/a__v1.png; no file is written.
    return CropVariant{file.parent_path() / (file.stem().string() + "__v1" + file.extension().string()),
                       "data:image/png;base64,cropped"};
  };
  s.cancel_scheduled_post = [record](const Session&, const std::string& id) {
    record({"cancel", id, "", {}, std::nullopt});
    return base::Status();
  };
  // The counts signal is left unnamed and unchanged; only the request for a refresh is recorded.
  s.refresh_scheduled_counts = [record](const rx::Handle&, const Session&, rx::Signal<ScheduledCounts>) {
    record({"counts", "", "", {}, std::nullopt});
  };
  s.now_unix_secs = [b] {
    std::lock_guard lk(b->mu);
    return b->now;
  };
  // The table is const from here on, but each lambda that needs the backend holds a shared pointer
  // to it, so later changes to the script still take effect.
  return std::make_shared<const ComposerServices>(std::move(s));
}

}  // namespace tv::testing
