#include "render/helper/frame_server.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/helper/duplicate_rule.h"
#include "render/helper/pixels.h"

namespace tv::render::helper {

namespace {

void log_line(const std::string& text) {
  std::string line = text + "\n";
  (void)!::write(2, line.data(), line.size());
}

struct Server {
  ServerOptions opts;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  bool busy = false;
  // Request lines in arrival order; nullopt is the end of the input.
  std::deque<std::optional<std::string>> pending;
  std::int64_t current_t = 0;
  std::string current_key;
  DuplicateRule rule;
  std::vector<std::uint8_t> frame;
  int exit_status = 0;
};

void finish(Server* s, int status) {
  s->exit_status = status;
  gtk_main_quit();
}

bool write_all(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void start_next(Server* s);

void on_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!surface) {
    log_line(std::string("snapshot failed: ") + (error ? error->message : "unknown"));
    if (error) g_error_free(error);
    finish(s, 1);
    return;
  }
  cairo_surface_flush(surface);
  std::fill(s->frame.begin(), s->frame.end(), 0);
  premultiplied_argb_to_rgba(
      cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
      cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
      s->frame.data(), s->opts.width, s->opts.height);
  cairo_surface_destroy(surface);
  const std::uint8_t marker = 1;
  if (!write_all(s->opts.out_fd, &marker, 1) ||
      !write_all(s->opts.out_fd, s->frame.data(), s->frame.size())) {
    log_line("stdout closed");
    finish(s, 1);
    return;
  }
  s->busy = false;
  start_next(s);
}

void on_time_set(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!value) {
    log_line(std::string("setCurrentMs failed: ") + (error ? error->message : "unknown"));
    if (error) g_error_free(error);
    finish(s, 1);
    return;
  }
  char* key = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string key_text = key ? key : "";
  g_free(key);
  g_object_unref(value);

  if (!key_text.empty() && s->rule.next_is_duplicate(s->current_t, key_text)) {
    const std::uint8_t marker = 0;
    if (!write_all(s->opts.out_fd, &marker, 1)) {
      log_line("stdout closed");
      finish(s, 1);
      return;
    }
    s->busy = false;
    start_next(s);
    return;
  }
  if (key_text.empty()) s->rule.next_is_duplicate(s->current_t, std::string());
  webkit_web_view_get_snapshot(s->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr, on_snapshot,
                               s);
}

void start_next(Server* s) {
  if (s->busy || !s->loaded || s->pending.empty()) return;
  std::optional<std::string> line = std::move(s->pending.front());
  s->pending.pop_front();
  if (!line || *line == "quit") {
    finish(s, 0);
    return;
  }
  std::int64_t t = 0;
  const char* begin = line->data();
  const char* end = begin + line->size();
  auto [ptr, ec] = std::from_chars(begin, end, t);
  if (ec != std::errc() || ptr != end) {
    log_line("bad request line: " + *line);
    finish(s, 1);
    return;
  }
  s->busy = true;
  s->current_t = t;
  const std::string script = "window.setCurrentMs(" + std::to_string(t) + ")";
  webkit_web_view_evaluate_javascript(s->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_time_set, s);
}

struct LineEvent {
  Server* server;
  std::optional<std::string> line;
};

gboolean deliver_line(gpointer data) {
  auto* ev = static_cast<LineEvent*>(data);
  ev->server->pending.push_back(std::move(ev->line));
  start_next(ev->server);
  delete ev;
  return G_SOURCE_REMOVE;
}

// Reads request lines on a thread of its own and hands them to the main loop.
void read_requests(Server* s) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    g_idle_add(deliver_line, new LineEvent{s, line});
  }
  g_idle_add(deliver_line, new LineEvent{s, std::nullopt});
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Server*>(data);
  if (event != WEBKIT_LOAD_FINISHED || s->loaded) return;
  s->loaded = true;
  start_next(s);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  log_line(std::string("load failed: ") + uri + ": " + (error ? error->message : ""));
  finish(static_cast<Server*>(data), 1);
  return TRUE;
}

}  // namespace

int run_frame_server(const ServerOptions& options) {
  Server s;
  s.opts = options;
  s.frame.resize(static_cast<std::size_t>(options.width) * options.height * 4);

  GError* error = nullptr;
  char* uri = g_filename_to_uri(options.html_path.c_str(), nullptr, &error);
  if (!uri) {
    log_line(std::string("bad html path: ") + (error ? error->message : options.html_path));
    if (error) g_error_free(error);
    return 2;
  }

  GtkWidget* window = gtk_offscreen_window_new();
  s.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  // Software painting gives the same pixels on every machine.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(s.view, &clear);
  gtk_widget_set_size_request(GTK_WIDGET(s.view), options.width, options.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s.view));
  gtk_widget_show_all(window);

  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), &s);
  g_signal_connect(s.view, "load-failed", G_CALLBACK(on_load_failed), &s);
  webkit_web_view_load_uri(s.view, uri);
  g_free(uri);

  std::thread reader(read_requests, &s);
  reader.detach();
  gtk_main();
  return s.exit_status;
}

}  // namespace tv::render::helper
