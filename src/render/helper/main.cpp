// tessarvolde-render-helper --html PATH --width N --height N
//
// Renders the overlay page to raw frames over stdin/stdout for the export.
// stdout carries only frame replies: the descriptor is kept private and fd 1
// is pointed at stderr, so no library message can corrupt the stream.

#include <gtk/gtk.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "render/helper/frame_server.h"

namespace {

bool parse_size(std::string_view text, int& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size() && out > 0 && out <= 16384;
}

int usage(const char* why) {
  std::string line = std::string(
                         "usage: tessarvolde-render-helper --html PATH --width N "
                         "--height N (") +
                     why + ")\n";
  (void)!::write(2, line.data(), line.size());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tv::render::helper::ServerOptions opts;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage("missing value");
    std::string_view value = argv[++i];
    if (arg == "--html") {
      opts.html_path = std::string(value);
    } else if (arg == "--width") {
      if (!parse_size(value, opts.width)) return usage("bad width");
    } else if (arg == "--height") {
      if (!parse_size(value, opts.height)) return usage("bad height");
    } else {
      return usage("unknown argument");
    }
  }
  if (opts.html_path.empty() || opts.width == 0 || opts.height == 0)
    return usage("missing argument");

  opts.out_fd = ::dup(1);
  if (opts.out_fd < 0 || ::dup2(2, 1) < 0) return usage("cannot set up stdout");

  if (!gtk_init_check(&argc, &argv)) {
    const char* msg = "cannot open a display (is DISPLAY set?)\n";
    (void)!::write(2, msg, std::strlen(msg));
    return 1;
  }
  return tv::render::helper::run_frame_server(opts);
}
