#include "desktop/platform.h"

#include "base/log.h"

namespace tv::desktop {
namespace {
Platform* g_platform = nullptr;
}

base::Status RecordingPlatform::open_url(std::string_view url) {
  opened_urls.emplace_back(url);
  if (open_error) return *open_error;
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
  rx::post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

Platform& platform() {
  static RecordingPlatform fallback;
  return g_platform ? *g_platform : fallback;
}

void set_platform(Platform* p) {
  g_platform = p;
}

rx::Oneshot<std::vector<fs::path>> choose_files(const FileDialogOptions& options) {
  rx::Oneshot<std::vector<fs::path>> result;
  platform().choose_files(options,
                          [result](std::vector<fs::path> paths) { result.set(std::move(paths)); });
  return result;
}

}  // namespace tv::desktop
