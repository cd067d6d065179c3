#pragma once
// The helper's side of the frame protocol: a WebKit view in an offscreen
// window loads the overlay page; each request line sets the page's time and is
// answered on stdout with either the marker 0 (unchanged) or the marker 1 and
// width × height × 4 bytes of straight-alpha RGBA. "quit" or the end of the
// input ends the process with status 0.

#include <cstdint>
#include <string>

namespace tv::render::helper {

struct ServerOptions {
  std::string html_path;
  int width = 0;
  int height = 0;
  int out_fd = 1;  // where replies go
};

// Runs the GTK main loop until the requests end; returns the exit status.
int run_frame_server(const ServerOptions& options);

}  // namespace tv::render::helper
