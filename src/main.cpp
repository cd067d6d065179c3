// The process entry: the window with the root component on the GLib loop.

#include <filesystem>
#include <system_error>

#include "ui/root/app.h"
#include "base/log.h"
#include "desktop/app.h"
#include "desktop/url_handler.h"
#include "reactive/element.h"

int main(int argc, char** argv) {
  tv::desktop::AppConfig config;
  config.root = [] { return tv::rx::component(tv::App); };
  config.on_window = [] {
    // The desktop learns that tessarvolde:// URLs open this program.
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    auto installed = tv::desktop::install_url_handler(self);
    if (!installed.ok())
      base::diag("deeplink", "registering the URL scheme failed: {}", installed.error().chain());
  };
  return tv::desktop::run_app(argc, argv, std::move(config));
}
