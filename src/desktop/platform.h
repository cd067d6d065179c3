#pragma once
// Desktop services a screen may ask for: the default browser, the file
// manager, the clipboard and native file dialogs. Screens call platform();
// the GTK host installs the real one, tests install a recording one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "reactive/async/channel.h"

namespace tv::desktop {

namespace fs = std::filesystem;

struct FileFilter {
  std::string name;                   // "Videos"
  std::vector<std::string> patterns;  // "*.mp4"
};

struct FileDialogOptions {
  std::string title;
  bool multiple = false;
  bool folders = false;
  bool save = false;
  std::string suggested_name;  // save dialogs
  std::vector<FileFilter> filters;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Opens a URL with its default handler, without waiting for it.
  virtual base::Status open_url(std::string_view url) = 0;
  // Shows a file selected in the file manager (its folder when that fails).
  virtual base::Status reveal(const fs::path& path) = 0;
  virtual void set_clipboard(std::string_view text) = 0;
  // Calls `done` on the loop with the chosen paths (none when cancelled).
  virtual void choose_files(const FileDialogOptions& options,
                            std::function<void(std::vector<fs::path>)> done) = 0;
};

// Records what was asked and answers dialogs from a queue (tests, and the
// program before the window exists).
class RecordingPlatform final : public Platform {
 public:
  base::Status open_url(std::string_view url) override;
  base::Status reveal(const fs::path& path) override;
  void set_clipboard(std::string_view text) override;
  void choose_files(const FileDialogOptions& options,
                    std::function<void(std::vector<fs::path>)> done) override;

  std::vector<std::string> opened_urls;
  std::vector<fs::path> revealed;
  std::string clipboard;
  std::vector<FileDialogOptions> dialogs;
  // Answers for the next dialogs, in order; none left: cancelled.
  std::vector<std::vector<fs::path>> dialog_answers;
  // When set, open_url fails with it.
  std::optional<base::Error> open_error;
};

// An address no program on this computer opened (a web page when no browser
// is registered, a folder when no file manager takes it): the window shows
// it with a Copy button rather than failing in silence. The platforms report
// it, from any thread; the handler runs on the loop. None installed: dropped.
void set_unopened_handler(std::function<void(std::string address)> handler);
void report_unopened(std::string address);

Platform& platform();
// Installs `p` (nullptr: back to the built-in recording platform).
void set_platform(Platform* p);

// co_await choose_files(options): the chosen paths, empty when cancelled.
rx::Oneshot<std::vector<fs::path>> choose_files(const FileDialogOptions& options);

}  // namespace tv::desktop
