/*
 * Routes desktop requests to the installed platform, or to a recording one that lives as long as
 * the process. Results come back through the loop: dialog answers and unopened addresses are both
 * posted, so callers get them after their own call has returned.
 */
#include "desktop/platform.h"

#include <memory>

#include "base/log.h"

namespace tv::desktop {
namespace {
Platform* g_platform = nullptr;

// Read and replaced on the loop only; reports from other threads are posted.
std::shared_ptr<std::function<void(std::string)>>& unopened_handler() {
  static std::shared_ptr<std::function<void(std::string)>> handler;
  return handler;
}
}  // namespace

void set_unopened_handler(std::function<void(std::string address)> handler) {
  unopened_handler() =
      handler ? std::make_shared<std::function<void(std::string)>>(std::move(handler)) : nullptr;
}

void report_unopened(std::string address) {
  rx::post([address = std::move(address)]() mutable {
    // The local shared_ptr keeps the handler alive during its call, even if the handler installs
    // another in its place.
    if (auto h = unopened_handler()) (*h)(std::move(address));
  });
}

base::Status RecordingPlatform::open_url(std::string_view url) {
  opened_urls.emplace_back(url);
  if (open_error) {
    report_unopened(std::string(url));
    return *open_error;
  }
  return base::ok_status();
}

base::Status RecordingPlatform::reveal(const fs::path& path) {
  revealed.push_back(path);
  return base::ok_status();
}

void RecordingPlatform::set_clipboard(std::string_view text) {
  clipboard = text;
}

void RecordingPlatform::choose_files(const FileDialogOptions& options,
                                     std::function<void(std::vector<fs::path>)> done) {
  dialogs.push_back(options);
  std::vector<fs::path> answer;
  if (!dialog_answers.empty()) {
    answer = std::move(dialog_answers.front());
    dialog_answers.erase(dialog_answers.begin());
  }
  // With no queued answer the posted list is empty, which reads as cancelled.
  rx::post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

Platform& platform() {
  static RecordingPlatform fallback;
  return g_platform ? *g_platform : fallback;
}

void set_platform(Platform* p) {
  // The pointer is not owned: the platform must outlive its installation, or be replaced with
  // nullptr before it is destroyed.
  g_platform = p;
}

rx::Oneshot<std::vector<fs::path>> choose_files(const FileDialogOptions& options) {
  rx::Oneshot<std::vector<fs::path>> result;
  // The callback holds its own copy of the result, since this function returns before the answer
  // arrives.
  platform().choose_files(options,
                          [result](std::vector<fs::path> paths) { result.set(std::move(paths)); });
  return result;
}

}  // namespace tv::desktop
