#pragma once
// Composer services that answer from the test's script and record every
// call, for the composer's component tests. Calls come from the pool.

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/social/composer/composer_state.h"

namespace tv::testing {

struct ComposerCall {
  // "post", "schedule", "zernio", "save", "delete", "cancel", "counts",
  // "upload", "video", "zernio-upload", "stamp"
  std::string what;
  std::string account;  // or the draft or post id
  std::string text;     // or the scheduled time for "schedule"
  std::vector<std::string> keys;
  std::optional<std::string> extra;  // video key, quote id or draft id
  bool operator==(const ComposerCall&) const = default;
};

struct FakeComposerBackend {
  std::mutex mu;
  std::vector<ComposerCall> calls;
  std::vector<XAccount> cache;
  std::vector<std::vector<XAccount>> cache_writes;
  base::Result<std::vector<XAccount>> x_accounts = std::vector<XAccount>{};
  base::Result<std::vector<ZernioAccount>> zernio_accounts = std::vector<ZernioAccount>{};
  std::optional<std::string> post_error;
  std::optional<std::string> zernio_error;
  std::optional<std::string> upload_error;  // every image upload fails with it
  std::optional<std::string> video_error;   // every video upload fails with it
  std::vector<LibraryImage> library_images;
  std::vector<LibraryVideo> library_videos;
  int listings = 0;  // how often the pickers listed the library
  bool uploaded_file_existed = false;       // the last upload found its file
  std::int64_t now = 1'750'000'000;
  int saved = 0;
  // Run once on the pool as the next post or image upload starts, while the
  // loop still waits for it (see while_running).
  std::function<void()> during_post;
  std::function<void()> during_upload;
  std::function<void()> during_video;
  std::function<void()> during_save;  // every draft save, before it is recorded

  std::vector<ComposerCall> take() {
    std::lock_guard lk(mu);
    return std::exchange(calls, {});
  }
  std::vector<std::string> kinds() {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.what);
    return out;
  }
};

// Runs `fn` on the loop while the calling pool job waits: a page event
// arriving in the middle of a call. The job resumes as `fn` starts.
void while_running(std::function<void()> fn);

std::shared_ptr<const ComposerServices> fake_composer_services(std::shared_ptr<FakeComposerBackend> b);

}  // namespace tv::testing
