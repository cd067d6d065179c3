/*
 * Blocking websocket calls are built here on asynchronous Beast operations. An address is split
 * into its parts, a plain or TLS connection is made for it, and one shared routine resolves,
 * connects and shakes hands step by step. Each operation leaves its result in an optional that its
 * handler fills, and the connection's own io_context is run on the calling thread until that
 * optional is set or the time is up. Handlers therefore make progress only while a caller is
 * inside one of these calls. No lock guards the state, so calls on one connection must not
 * overlap.
 */
#include "app/sync/websocket_client.h"

#include <cstdlib>
#include <deque>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "app/backend/team_ca.h"

namespace tv {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

struct Address {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

// For the part after the scheme, host:8080?x=1 gives host, port 8080 and target /?x=1. A bare host
// gets the target / and port 443 with TLS or 80 without.
base::Result<Address> parse_address(std::string_view url) {
  Address a;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    a.tls = true;
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else {
    return base::Error("not a ws:// or wss:// address");
  }
  const auto slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (a.target.starts_with('?')) a.target.insert(0, "/");
  // User info and bracketed IPv6 hosts are refused, not parsed.
  if (authority.empty() || authority.find_first_of("@[] ") != std::string_view::npos)
    return base::Error("unsupported host in address");
  const auto colon = authority.rfind(':');
  a.host = std::string(authority.substr(0, colon));
  a.port = colon == std::string_view::npos ? (a.tls ? "443" : "80")
                                           : std::string(authority.substr(colon + 1));
  // Catches a colon with nothing before or after it, which the split above lets through as an
  // empty string.
  if (a.host.empty() || a.port.empty() ||
      a.port.find_first_not_of("0123456789") != std::string::npos)
    return base::Error("bad host or port in address");
  // The target goes into the request line of the HTTP upgrade, where a space or line break would
  // end it early.
  if (a.target.find_first_of("\r\n ") != std::string::npos)
    return base::Error("bad path in address");
  return a;
}

base::Error net_error(std::string_view what, const error_code& ec) {
  return base::Error(std::string(what), base::Error(ec.message()));
}

// Stream is the layer under the websocket: a bare TCP stream, or TLS over one. The io_context must
// be handed over with set_io before anything runs the loop.
template <class Stream>
class Connection final : public WebSocketClient {
 public:
  template <class... Args>
  explicit Connection(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  asio::io_context& io() { return *io_; }
  websocket::stream<Stream>& ws() { return ws_; }

  void set_io(std::shared_ptr<asio::io_context> io) { io_ = std::move(io); }

  // Runs the loop until `done` or the time is up; false on time-out.
  template <class Done>
  bool run_until(Done done, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The condition is tested before the clock, so a result that is already there counts even when
    // the wait is zero.
    while (!done()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      // An io_context that ran out of work stays stopped, and run_one_for would then return at
      // once without running anything; restart clears that.
      io_->restart();
      io_->run_one_for(deadline - now);
    }
    return true;
  }

  void watch_control_frames() {
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      WsFrame f;
      // The payload view is valid only during the callback, so the bytes are copied.
      f.data = std::string(payload);
      switch (kind) {
        case websocket::frame_type::ping:
          f.kind = WsFrame::Kind::Ping;
          break;
        case websocket::frame_type::pong:
          f.kind = WsFrame::Kind::Pong;
          break;
        case websocket::frame_type::close:
          return;  // reported when the read ends with "closed"
      }
      controls_.push_back(std::move(f));
    });
  }

  base::Status send_text(std::string_view text) override {
    std::optional<error_code> done;
    ws_.text(true);
    ws_.async_write(asio::buffer(text.data(), text.size()),
                    [&done](error_code ec, std::size_t) { done = ec; });
    if (!run_until([&] { return done.has_value(); }, kWriteLimit)) {
      // A write stuck this long has a dead peer; dropping the socket ends it.
      beast::get_lowest_layer(ws_).close();
      // The write's handler refers to the local optional and its buffer to the caller's text, so
      // the aborted write gets up to a second to finish before both go out of scope.
      run_until([&] { return done.has_value(); }, std::chrono::seconds(1));
      return base::Error("write timed out");
    }
    if (*done) return net_error("write failed", *done);
    return {};
  }

  base::Result<WsFrame> next(std::chrono::milliseconds wait) override {
    if (!controls_.empty()) return pop_control();
    // A read left over from a timed-out call is still running and is picked up again; Beast allows
    // only one read at a time.
    if (!reading_) {
      reading_ = true;
      read_done_.reset();
      ws_.async_read(buffer_, [this](error_code ec, std::size_t) { read_done_ = ec; });
    }
    run_until([&] { return read_done_.has_value() || !controls_.empty(); }, wait);
    // Control frames go first. If the read finished as well, its result stays in read_done_ with
    // reading_ still set, and a later call returns it without waiting.
    if (!controls_.empty()) return pop_control();
    if (!read_done_) return WsFrame{WsFrame::Kind::TimedOut, {}};
    reading_ = false;
    const error_code ec = *read_done_;
    if (ec == websocket::error::closed) return WsFrame{WsFrame::Kind::Close, {}};
    if (ec) return net_error("read failed", ec);
    WsFrame f{ws_.got_text() ? WsFrame::Kind::Text : WsFrame::Kind::Other,
              beast::buffers_to_string(buffer_.data())};
    // Beast appends to the buffer, so without this the next message would begin with the old one.
    buffer_.consume(buffer_.size());
    return f;
  }

 private:
  static constexpr std::chrono::seconds kWriteLimit{15};

  WsFrame pop_control() {
    WsFrame f = std::move(controls_.front());
    controls_.pop_front();
    return f;
  }

  // Declared before the stream so that it is destroyed after it.
  std::shared_ptr<asio::io_context> io_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  bool reading_ = false;
  std::optional<error_code> read_done_;
  std::deque<WsFrame> controls_;
};

// Takes a fresh connection through resolve, connect, TLS if used, and upgrade. The limit starts
// anew for each waited step.
template <class Conn>
base::Status open(Conn& conn, const Address& a, std::chrono::milliseconds limit) {
  auto& io = conn.io();
  auto& lowest = beast::get_lowest_layer(conn.ws());
  std::optional<error_code> step;
  auto finished = [&] { return step.has_value(); };
  auto wait_step = [&](std::string_view what) -> base::Status {
    if (!conn.run_until(finished, limit)) {
      lowest.close();
      conn.run_until(finished, std::chrono::seconds(1));
      return base::Error(std::string(what) + " timed out");
    }
    if (*step) return net_error(what, *step);
    // Cleared so that the next wait does not take this step's result for its own.
    step.reset();
    return {};
  };

  tcp::resolver resolver(io);
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(a.host, a.port, [&](error_code ec, tcp::resolver::results_type r) {
    endpoints = std::move(r);
    step = ec;
  });
  if (auto s = wait_step("resolve"); !s.ok()) return s;
  // This stream deadline is set once and runs on through the handshakes below, next to the limit
  // of each step.
  lowest.expires_after(limit);
  lowest.async_connect(endpoints, [&](error_code ec, const tcp::endpoint&) { step = ec; });
  if (auto s = wait_step("connect"); !s.ok()) return s;

  // Compiled only for TLS connections; a plain TCP stream has no native_handle or verify callback.
  if constexpr (!std::is_same_v<std::decay_t<decltype(conn.ws().next_layer())>, beast::tcp_stream>) {
    auto& tls_stream = conn.ws().next_layer();
    error_code ec;
    asio::ip::make_address(a.host, ec);
    // Failure to parse as a numeric address marks the host as a name. The server name extension
    // carries only DNS names, so it is left out for numeric hosts.
    const bool is_name = static_cast<bool>(ec);
    if (is_name && !SSL_set_tlsext_host_name(tls_stream.native_handle(), a.host.c_str()))
      return base::Error("TLS server name could not be set");
    // Chain verification alone would accept a valid certificate issued for another host; this ties
    // it to the one asked for.
    tls_stream.set_verify_callback(asio::ssl::host_name_verification(a.host));
    tls_stream.async_handshake(asio::ssl::stream_base::client,
                               [&](error_code e) { step = e; });
    if (auto s = wait_step("TLS handshake"); !s.ok()) return s;
  }
  conn.ws().read_message_max(kMaxRealtimeMessage);
  const std::string host = a.host + ":" + a.port;
  conn.ws().async_handshake(host, a.target, [&](error_code ec) { step = ec; });
  if (auto s = wait_step("websocket handshake"); !s.ok()) return s;
  // Without this the deadline set before connecting would later cut off an idle but healthy
  // connection.
  lowest.expires_never();
  conn.watch_control_frames();
  return {};
}

base::Result<std::unique_ptr<asio::ssl::context>> client_tls_context() {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  error_code ec;
  if (auto team = team_ca_file()) {
    // As the curl children do: the team's authority and the system's own,
    // never the environment's choice of files.
    ctx->load_verify_file(team->string(), ec);
    if (ec) return net_error("CA file " + team->string(), ec);
    const SystemAuthorities system = system_authorities();
    if (system.file) ctx->load_verify_file(system.file->string(), ec);
    if (system.dir) ctx->add_verify_path(system.dir->string(), ec);
  } else {
    ctx->set_default_verify_paths(ec);
    if (const char* extra = std::getenv("CURL_CA_BUNDLE"); extra && *extra) {
      // Adds to the default authorities and does not replace them. A file that cannot be loaded
      // fails the whole connect.
      ctx->load_verify_file(extra, ec);
      if (ec) return net_error("CA file", ec);
    }
  }
  ctx->set_verify_mode(asio::ssl::verify_peer);
  return ctx;
}

// The TLS connection owns its context, which must outlive the stream.
class TlsConnection final : public WebSocketClient {
 public:
  using Inner = Connection<beast::ssl_stream<beast::tcp_stream>>;
  // The stream is built from *ctx_, not from the parameter, which has been moved from by then;
  // this relies on ctx_ being declared before inner_.
  TlsConnection(std::unique_ptr<asio::ssl::context> ctx, std::shared_ptr<asio::io_context> io)
      : ctx_(std::move(ctx)), inner_(beast::tcp_stream(*io), *ctx_) {
    inner_.set_io(std::move(io));
  }
  Inner& inner() { return inner_; }
  base::Status send_text(std::string_view text) override { return inner_.send_text(text); }
  base::Result<WsFrame> next(std::chrono::milliseconds wait) override { return inner_.next(wait); }

 private:
  std::unique_ptr<asio::ssl::context> ctx_;
  Inner inner_;
};

}  // namespace

base::Result<std::unique_ptr<WebSocketClient>> WebSocketClient::connect(
    std::string_view url, std::chrono::milliseconds connect_timeout) {
  auto address = parse_address(url);
  if (!address.ok()) return address.error();
  auto io = std::make_shared<asio::io_context>();
  if (!address->tls) {
    auto conn = std::make_unique<Connection<beast::tcp_stream>>(beast::tcp_stream(*io));
    // Must come before open, which reaches the loop through the connection.
    conn->set_io(io);
    if (auto s = open(*conn, *address, connect_timeout); !s.ok()) return s.error();
    return std::unique_ptr<WebSocketClient>(std::move(conn));
  }
  auto ctx = client_tls_context();
  if (!ctx.ok()) return ctx.error();
  auto conn = std::make_unique<TlsConnection>(std::move(*ctx), io);
  if (auto s = open(conn->inner(), *address, connect_timeout); !s.ok()) return s.error();
  return std::unique_ptr<WebSocketClient>(std::move(conn));
}

}  // namespace tv
