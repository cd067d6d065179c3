#include "desktop/web_view_host.h"
#include "desktop/gtk/script_message.h"
#include "desktop/gtk/web_process_watch.h"
#include "desktop/gtk/tooltip_placement.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/json.h"
#include "base/log.h"
#include "base/thread_pool.h"
#include "desktop/asset_routes.h"
#include "embedded/desktop_assets.h"
#include "embedded/reactive_assets.h"
#include "reactive/async/executor.h"

namespace tv::desktop {
namespace {

// ---------------------------------------------------------------------------
// The scheme

std::string read_headers(WebKitURISchemeRequest* req, std::map<std::string, std::string>& out) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req);
  if (headers) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          auto& m = *static_cast<std::map<std::string, std::string>*>(data);
          std::string n(name);
          for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          m[n] = value;
        },
        &out);
  }
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  return method ? method : "GET";
}

// Streams a body reader into a socket whose other end WebKit reads. Runs on a
// thread of its own: a video may stream for as long as it plays.
void pump(BodyReader reader, int fd) {
  std::vector<char> buf(256 * 1024);
  for (;;) {
    std::size_t n = 0;
    try {
      n = reader(buf.data(), buf.size());
    } catch (const std::exception& e) {
      base::diag("assets", "body reader failed: {}", e.what());
      break;
    }
    if (n == 0) break;
    std::size_t off = 0;
    while (off < n) {
      // MSG_NOSIGNAL: the page may drop the request (a seek); no SIGPIPE then.
      ssize_t w = ::send(fd, buf.data() + off, n - off, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ::close(fd);
        return;
      }
      off += static_cast<std::size_t>(w);
    }
  }
  ::close(fd);
}

void finish(WebKitURISchemeRequest* req, AssetResponse resp) {
  GInputStream* stream = nullptr;
  if (resp.reader) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "socketpair failed");
      webkit_uri_scheme_request_finish_error(req, err);
      g_error_free(err);
      return;
    }
    stream = g_unix_input_stream_new(fds[0], TRUE);
    std::thread(pump, std::move(resp.reader), fds[1]).detach();
  } else {
    GBytes* bytes = g_bytes_new(resp.bytes.data(), resp.bytes.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
  }
  WebKitURISchemeResponse* r =
      webkit_uri_scheme_response_new(stream, resp.length ? *resp.length : -1);
  webkit_uri_scheme_response_set_status(r, static_cast<guint>(resp.status), nullptr);
  webkit_uri_scheme_response_set_content_type(r, resp.content_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : resp.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  soup_message_headers_replace(h, "Content-Type", resp.content_type.c_str());
  if (resp.length) soup_message_headers_set_content_length(h, *resp.length);
  webkit_uri_scheme_response_set_http_headers(r, h);
  webkit_uri_scheme_request_finish_with_response(req, r);
  g_object_unref(r);
  g_object_unref(stream);
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer) {
  const char* raw_path = webkit_uri_scheme_request_get_path(req);
  std::string path = raw_path ? raw_path : "/";
  if (path == "/" || path == "/index.html") {
    finish(req, AssetResponse::of_bytes(page_html(), "text/html; charset=utf-8"));
    return;
  }
  AssetRequest request;
  request.path = path;
  request.method = read_headers(req, request.headers);
  g_object_ref(req);
  base::blocking_pool().post([req, request = std::move(request)] {
    AssetResponse resp = asset_routes().handle(request);
    rx::post([req, resp = std::move(resp)]() mutable {
      finish(req, std::move(resp));
      g_object_unref(req);
    });
  });
}

// ---------------------------------------------------------------------------
// Page messages

void on_script_message(WebKitUserContentManager*, gpointer arg, gpointer data) {
  auto text = script_message_text(arg);
  if (!text) {
    base::diag("page", "non-text page message dropped");
    return;
  }
  static_cast<WebViewHost*>(data)->on_page_message(std::move(*text));
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "went over its memory limit"
                        : "was ended";
  static_cast<WebViewHost*>(data)->on_web_process_ended(why);
}

}  // namespace

void register_page_scheme() {
  static bool done = false;
  if (done) return;
  done = true;
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, kPageScheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kPageScheme);
}

std::string page_html() {
  std::string_view runtime = embedded::reactive_assets::find("page/runtime.js").value_or("");
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tessarvolde</title>"
      // The portal layer covers the window above the content and lets the
      // pointer through except where a portal shows something.
      "<style>#tv-layer{position:fixed;left:0;top:0;width:100%;height:100%;"
      "pointer-events:none;z-index:2147483647}#tv-layer>*{pointer-events:auto}</style></head>"
      "<body style=\"margin:0\"><div id=\"tv-root\"></div><div id=\"tv-layer\"></div><script>";
  html += runtime;
  html += "</script><script>";
  html += embedded::desktop_assets::find("page/video_stall_watch.js").value_or("");
  html += "</script></body></html>";
  return html;
}

namespace {

void set_feature(WebKitSettings* settings, const char* identifier, gboolean enabled) {
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
      webkit_settings_set_feature_enabled(settings, feature, enabled);
  }
  webkit_feature_list_unref(all);
}

// With no GPU the page is composited through the software GL on one thread.
// A scrollable panel (the transcript beside a playing video) then becomes a
// layer of its own that the compositor scrolls and redraws apart from the
// page, and every small change anywhere in the page (a highlighted word, the
// seek fill) cost a composite about three times dearer: the page's web
// process took a whole core while a video played. Panels scrolled with the
// page's own painting look and scroll the same.
void scroll_panels_with_the_page(WebKitSettings* settings) {
  set_feature(settings, "AsyncOverflowScrolling", FALSE);
}

// With no GPU, every frame of the page was a composite of the whole window
// through the software GL (about 40 ms of one core while a video played, for
// a highlighted word). Composited by its damage, a frame draws only what
// changed; the rest of the buffer must then be what the last frame left
// there, which holds only over an opaque ground: over a clear one the
// compositor clears the whole buffer first and the window shows nothing
// outside the changed rectangles.
void ground_and_composite_changes(WebKitWebView* view, WebKitSettings* settings,
                                  const std::string& ground) {
  GdkRGBA colour{0, 0, 0, 0};
  if (ground.empty() || !gdk_rgba_parse(&colour, ground.c_str()) || colour.alpha < 1) {
    // Until the page paints, the window's own background shows, not WebKit's white.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    return;
  }
  webkit_web_view_set_background_color(view, &colour);
  set_feature(settings, "UseDamagingInformationForCompositing", TRUE);
}

}  // namespace

WebViewHost::WebViewHost(Options options)
    : reloads_(options.most_reloads, options.reload_window_ms) {
  register_page_scheme();
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "tv");
  g_signal_connect(ucm, "script-message-received::tv", G_CALLBACK(on_script_message), this);
  view_ = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(), "user-content-manager",
      ucm, "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  g_object_ref_sink(view_);
  keep_tooltips_off_the_controls_below(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view_));
  ground_and_composite_changes(WEBKIT_WEB_VIEW(view_), settings, options.ground);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  scroll_panels_with_the_page(settings);
  runtime_ = std::make_unique<rx::Runtime>(*this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  watch_ = std::make_unique<WebProcessWatch>(
      WEBKIT_WEB_VIEW(view_),
      WebProcessWatch::Timing{options.unanswered_grace_ms, options.ask_every_ms},
      [this](std::int64_t silent_ms) { end_silent_web_process(silent_ms); });
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), kPageUrl);
}

WebViewHost::~WebViewHost() {
  *alive_ = false;
  watch_.reset();
  g_signal_handlers_disconnect_by_data(view_, this);
  runtime_.reset();
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_));
  g_signal_handlers_disconnect_by_data(ucm, this);
  g_object_unref(view_);
}

void WebViewHost::on_page_message(std::string text) {
  if (message_tap) message_tap(text);
  if (text == "{\"kind\":\"__ready\"}") {
    // The page runtime posts this once; a page loaded again after its web
    // process ended is a new page and posts it anew.
    if (!ready_) on_ready();
    return;
  }
  runtime_->deliver(text);
}

void WebViewHost::on_ready() {
  ready_ = true;
  watch_->set_watching(true);
  if (std::exchange(remount_on_ready_, false)) {
    runtime_->remount();
    ++remounts_;
    base::diag("page", "page mounted again");
  }
  auto pending = std::move(pending_);
  for (auto& js : pending) send(std::move(js));
  auto fns = std::move(on_ready_);
  for (auto& f : fns) f();
}

void WebViewHost::end_silent_web_process(std::int64_t silent_ms) {
  base::diag("page", "web process silent for {} ms; ending it", silent_ms);
  // The engine reports the end as for any other (web-process-terminated),
  // which loads the page again.
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(view_));
}

void WebViewHost::on_web_process_ended(const char* why) {
  ++*web_process_ends_;
  watch_->set_watching(false);
  watch_->restart();
  if (ready_ || remount_on_ready_) {
    // What was mounted is mounted again from the runtime's copy; what was
    // queued for the dead page is part of that or moot.
    ready_ = false;
    remount_on_ready_ = true;
    pending_.clear();
  }
  if (!reloads_.allow(g_get_monotonic_time() / 1000)) {
    reloads_given_up_ = true;
    base::diag("page", "web process {} again; too many reloads, the page stays blank", why);
    return;
  }
  base::diag("page", "web process {}; loading the page again", why);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), kPageUrl);
}

void WebViewHost::when_ready(std::function<void()> fn) {
  if (ready_)
    fn();
  else
    on_ready_.push_back(std::move(fn));
}

void WebViewHost::send(std::string js) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view_), js.data(),
                                      static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebViewHost::apply_patch(std::string batch) {
  if (remount_on_ready_) return;
  // A JSON text parses much faster than the same data as a script literal.
  // Kept to ASCII, the script is taken in by the engine as narrow text with
  // no conversion of the whole batch, and parsed as narrow text again.
  std::string js = "__tv.apply(JSON.parse(" + base::json::quote_ascii_json(batch) + "));";
  if (!ready_)
    pending_.push_back(std::move(js));
  else
    send(std::move(js));
}

void WebViewHost::run_script(std::string js) {
  if (remount_on_ready_) return;
  if (!ready_)
    pending_.push_back(std::move(js));
  else
    send(std::move(js));
}

namespace {
struct ClipboardRead {
  std::function<void(std::optional<std::string>)> done;
};
}  // namespace

void WebViewHost::read_clipboard_image(std::function<void(std::optional<std::string>)> done) {
  GtkClipboard* clipboard =
      gtk_clipboard_get(gdk_atom_intern(clipboard_selection_.c_str(), FALSE));
  gtk_clipboard_request_image(
      clipboard,
      [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        std::unique_ptr<ClipboardRead> read(static_cast<ClipboardRead*>(data));
        if (!pixbuf) {
          read->done(std::nullopt);
          return;
        }
        gchar* buf = nullptr;
        gsize size = 0;
        GError* err = nullptr;
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buf, &size, "png", &err, nullptr)) {
          base::diag("page", "clipboard image not encoded: {}", err ? err->message : "unknown");
          if (err) g_error_free(err);
          read->done(std::nullopt);
          return;
        }
        std::string png(buf, size);
        g_free(buf);
        read->done(std::move(png));
      },
      new ClipboardRead{std::move(done)});
}

namespace {
struct EvalCall {
  std::function<void(base::Result<std::string>)> done;
  // Whether the page's web process ended while the script was out (the
  // engine's own error then says nothing of the kind).
  std::weak_ptr<int> ends;
  int ends_when_sent = 0;
  std::string error;
  bool page_ended() const {
    auto now = ends.lock();
    return now && *now != ends_when_sent;
  }
};

// The engine fails the scripts under way just before it reports their
// process ended: the failure is handed over once that report is in.
void fail_after_the_end_is_known(std::unique_ptr<EvalCall> call) {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<EvalCall*>(data);
        call->done(base::Error(call->page_ended() ? std::string(kPageEndedError) : call->error));
        return G_SOURCE_REMOVE;
      },
      call.release(), [](gpointer data) { delete static_cast<EvalCall*>(data); });
}
}  // namespace

void WebViewHost::evaluate(std::string js, std::function<void(base::Result<std::string>)> done) {
  auto* call = new EvalCall{std::move(done), web_process_ends_, *web_process_ends_, {}};
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view_), js.data(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<EvalCall> call(static_cast<EvalCall*>(data));
        GError* err = nullptr;
        JSCValue* v =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &err);
        if (!v) {
          call->error = err ? err->message : "evaluation failed";
          if (err) g_error_free(err);
          fail_after_the_end_is_known(std::move(call));
          return;
        }
        char* json = jsc_value_to_json(v, 0);
        std::string out = json ? json : "null";
        g_free(json);
        g_object_unref(v);
        call->done(std::move(out));
      },
      call);
}

}  // namespace tv::desktop
