#include "render/helper/frame_server.h"

#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/frame_buffer.h"
#include "render/helper/duplicate_rule.h"
#include "render/helper/pixels.h"
#include "render/helper/step_script.h"

namespace tv::render::helper {

namespace {

// At most this many requests are stepped through in one evaluation; the pass
// keeps no more than a chunk (24) outstanding per helper anyway.
constexpr std::size_t kMaxStepBatch = 64;

void log_line(const std::string& text) {
  std::string line = text + "\n";
  (void)!::write(2, line.data(), line.size());
}

double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Request {
  enum class Kind { kTime, kQuit, kEnd, kBad } kind = Kind::kEnd;
  std::int64_t t = 0;
  std::string text;  // the line, for the message about a bad one
};

Request parse_request(std::optional<std::string> line) {
  if (!line) return {Request::Kind::kEnd, 0, {}};
  if (*line == "quit") return {Request::Kind::kQuit, 0, {}};
  std::int64_t t = 0;
  const char* begin = line->data();
  const char* end = begin + line->size();
  auto [ptr, ec] = std::from_chars(begin, end, t);
  if (ec != std::errc() || ptr != end || line->empty())
    return {Request::Kind::kBad, 0, std::move(*line)};
  return {Request::Kind::kTime, t, {}};
}

// Where the time of one helper goes; logged once at the end.
struct Stats {
  std::uint64_t frames = 0;
  std::uint64_t snapshots = 0;
  std::uint64_t steps = 0;
  double step_secs = 0, snapshot_secs = 0, convert_secs = 0, write_secs = 0;
};

struct Server {
  ServerOptions opts;
  WebKitWebView* view = nullptr;
  bool loaded = false;
  bool busy = false;
  std::deque<Request> pending;
  // The requests of the step in flight, in order.
  std::vector<std::int64_t> batch;
  DuplicateRule rule;
  std::vector<std::uint8_t> frame;
  int exit_status = 0;
  bool finished = false;
  double started_at = 0;
  Stats stats;
};

void finish(Server* s, int status) {
  if (s->finished) return;
  s->finished = true;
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

// The snapshot arrives in memory shared with the web process that this
// process has not touched yet; mapping it in one call is much cheaper than a
// page fault every few pages during the conversion. Best effort.
void prefault(const void* data, std::size_t size) {
#ifdef MADV_POPULATE_READ
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
#else
  (void)data;
  (void)size;
#endif
}

// An asynchronous WebKit call failed: log why and end with status 1.
void fail_async(Server* s, const char* what, GError* error) {
  log_line(std::string(what) + " failed: " + (error ? error->message : "unknown"));
  if (error) g_error_free(error);
  finish(s, 1);
}

// Puts the requests from `from` on back in front of the queue, in order.
void requeue_from(Server* s, std::size_t from) {
  for (std::size_t i = s->batch.size(); i > from; --i)
    s->pending.push_front({Request::Kind::kTime, s->batch[i - 1], {}});
  s->batch.resize(from);
}

void on_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface =
      webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!surface) {
    fail_async(s, "snapshot", error);
    return;
  }
  const double shot_at = now_secs();
  s->stats.snapshot_secs += shot_at - s->started_at;
  cairo_surface_flush(surface);
  prefault(cairo_image_surface_get_data(surface),
           static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
               static_cast<std::size_t>(cairo_image_surface_get_height(surface)));
  // A snapshot of another size leaves the rest of the frame transparent.
  if (cairo_image_surface_get_width(surface) != s->opts.width ||
      cairo_image_surface_get_height(surface) != s->opts.height)
    std::fill(s->frame.begin(), s->frame.end(), 0);
  premultiplied_argb_to_rgba(
      cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
      cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
      s->frame.data(), s->opts.width, s->opts.height);
  cairo_surface_destroy(surface);
  const double converted_at = now_secs();
  s->stats.convert_secs += converted_at - shot_at;
  ++s->stats.snapshots;
  ++s->stats.frames;
  const std::uint8_t marker = 1;
  // Copied into the pipe from one reused buffer: handing fresh pages over by
  // reference (as the pass does towards its encoder) measured slower here,
  // since each fresh 8 MB buffer costs more to map than the copy saves.
  if (!write_all(s->opts.out_fd, &marker, 1) ||
      !write_all(s->opts.out_fd, s->frame.data(), s->frame.size())) {
    log_line("stdout closed");
    finish(s, 1);
    return;
  }
  s->stats.write_secs += now_secs() - converted_at;
  s->busy = false;
  start_next(s);
}

void take_snapshot(Server* s) {
  s->started_at = now_secs();
  webkit_web_view_get_snapshot(s->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                               WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr, on_snapshot,
                               s);
}

// Only after the page was stepped past the frame to draw: puts it back there.
void on_time_reset(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!value) {
    fail_async(s, "setCurrentMs", error);
    return;
  }
  g_object_unref(value);
  take_snapshot(s);
}

std::optional<std::vector<std::string>> keys_of(JSCValue* value) {
  if (!jsc_value_is_array(value)) return std::nullopt;
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const std::int32_t n = jsc_value_to_int32(length);
  g_object_unref(length);
  std::vector<std::string> keys;
  for (std::int32_t i = 0; i < n; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
    char* text = jsc_value_is_string(item) ? jsc_value_to_string(item) : nullptr;
    keys.emplace_back(text ? text : "");
    g_free(text);
    g_object_unref(item);
  }
  return keys;
}

void on_stepped(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<Server*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (!value) {
    fail_async(s, "setCurrentMs", error);
    return;
  }
  auto keys = keys_of(value);
  g_object_unref(value);
  s->stats.step_secs += now_secs() - s->started_at;
  ++s->stats.steps;
  if (!keys || keys->empty() || keys->size() > s->batch.size()) {
    log_line("stepping the page gave no keys");
    finish(s, 1);
    return;
  }
  requeue_from(s, keys->size());

  // The rule here decides; the script only chose where to stop.
  std::string markers;
  std::optional<std::size_t> to_draw;
  for (std::size_t i = 0; i < keys->size(); ++i) {
    const std::string& key = (*keys)[i];
    const bool duplicate = s->rule.next_is_duplicate(s->batch[i], key) && !key.empty();
    if (!duplicate) {
      to_draw = i;
      break;
    }
    markers.push_back('\0');
  }
  s->stats.frames += markers.size();
  if (!markers.empty() && !write_all(s->opts.out_fd, markers.data(), markers.size())) {
    log_line("stdout closed");
    finish(s, 1);
    return;
  }
  if (!to_draw) {
    s->busy = false;
    start_next(s);
    return;
  }
  const std::int64_t t = s->batch[*to_draw];
  const bool page_moved_on = *to_draw + 1 < keys->size();
  requeue_from(s, *to_draw + 1);
  if (page_moved_on) {
    const std::string script = "window.setCurrentMs(" + std::to_string(t) + ")";
    webkit_web_view_evaluate_javascript(s->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        on_time_reset, s);
    return;
  }
  take_snapshot(s);
}

void log_stats(const Server& s) {
  const Stats& st = s.stats;
  char line[256];
  std::snprintf(line, sizeof line,
                "%llu frames, %llu snapshots, %llu steps: stepping %.1fs, snapshots %.1fs, "
                "conversion %.1fs, output %.1fs",
                static_cast<unsigned long long>(st.frames),
                static_cast<unsigned long long>(st.snapshots),
                static_cast<unsigned long long>(st.steps), st.step_secs, st.snapshot_secs,
                st.convert_secs, st.write_secs);
  log_line(line);
}

void start_next(Server* s) {
  if (s->finished || s->busy || !s->loaded || s->pending.empty()) return;
  s->batch.clear();
  while (!s->pending.empty() && s->batch.size() < kMaxStepBatch &&
         s->pending.front().kind == Request::Kind::kTime) {
    s->batch.push_back(s->pending.front().t);
    s->pending.pop_front();
  }
  if (s->batch.empty()) {
    const Request& r = s->pending.front();
    if (r.kind == Request::Kind::kBad) {
      log_line("bad request line: " + r.text);
      finish(s, 1);
      return;
    }
    log_stats(*s);
    finish(s, 0);
    return;
  }
  s->busy = true;
  s->started_at = now_secs();
  const std::string script = step_script(s->batch, s->rule.previous_time(), s->rule.previous_key());
  webkit_web_view_evaluate_javascript(s->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_stepped, s);
}

struct LineEvent {
  Server* server;
  Request request;
};

gboolean deliver_line(gpointer data) {
  auto* ev = static_cast<LineEvent*>(data);
  ev->server->pending.push_back(std::move(ev->request));
  start_next(ev->server);
  delete ev;
  return G_SOURCE_REMOVE;
}

// Reads request lines on a thread of its own and hands them to the main loop.
void read_requests(Server* s) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    g_idle_add(deliver_line, new LineEvent{s, parse_request(line)});
  }
  g_idle_add(deliver_line, new LineEvent{s, parse_request(std::nullopt)});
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

// The offscreen window's own picture is never read: frames come from the
// web process's snapshots. On X11 that picture is a pixmap in the X server,
// and every paint of the page was copied into it there. The X server does
// that work at its own priority, not the helper's lowered one, and while it
// worked for eight helpers (two renders) a playing video's window waited
// seconds for its round trips to the server. In the helper's memory the
// same paints cost the helper, at its priority, and the server nothing.
cairo_surface_t* on_create_surface(GdkWindow*, gint width, gint height, gpointer) {
  return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
}

}  // namespace

int run_frame_server(const ServerOptions& options) {
  Server s;
  s.opts = options;
  s.frame.resize(static_cast<std::size_t>(options.width) * options.height * 4);
  widen_pipe(options.out_fd);

  GError* error = nullptr;
  char* uri = g_filename_to_uri(options.html_path.c_str(), nullptr, &error);
  if (!uri) {
    log_line(std::string("bad html path: ") + (error ? error->message : options.html_path));
    if (error) g_error_free(error);
    return 2;
  }

  GtkWidget* window = gtk_offscreen_window_new();
  gtk_widget_realize(window);
  g_signal_connect(gtk_widget_get_window(window), "create-surface", G_CALLBACK(on_create_surface), nullptr);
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
