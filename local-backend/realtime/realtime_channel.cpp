/*
 * Runs a websocket endpoint where a client upgrades, joins a topic with a token and then gets row
 * changes as JSON text. One thread runs the io_context and does the reads and writes of the
 * connections; calls from other threads post their work to it through on_io and wait for the
 * result. Grants, logs and token life are shared between threads under mu. A connection passes
 * from accept through a TLS handshake if there is one, the request check, the upgrade and a read
 * loop, and its pending handlers keep it alive. A token from grant() has to exist before a join
 * can succeed.
 */
#include "realtime/realtime_channel.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "realtime/realtime_messages.h"
#include "accounts/store.h"

namespace localbackend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Json = base::json::Json;

namespace {

constexpr std::int64_t kDefaultTokenLife = 3600;
// Bounds a whole incoming message, 1048576 bytes, as it is passed to read_message_max. A longer
// one fails the read, which ends the connection.
constexpr std::size_t kMaxFrame = 1 << 20;
constexpr std::string_view kPath = "/realtime/v1/websocket";

// What one connection did, kept after it ended for tests to read.
struct PeerLog {
  int id = 0;
  // These three stay empty until a join succeeds. They and `joined` are written on the
  // connections' thread under mu, so each_peer may read them there without the lock, while other
  // threads must take it.
  std::string session;
  std::string account;
  std::string workspace;
  bool joined = false;
  bool open = true;
  std::vector<std::string> received;
  std::vector<std::string> pongs;  // payloads of the pongs it sent
};

// One item waiting in a peer's queue. Close carries no data.
struct Out {
  enum class Kind { Text, Ping, Close } kind;
  std::string data;
};

// The value of `name` in a query string, as given.
std::optional<std::string> query_value(std::string_view target, std::string_view name) {
  // The first pair with that name wins and nothing is percent-decoded. For "/p?a=1&b=2" and "b",
  // the pair "a=1" is passed over and "2" is returned. A pair without '=' is skipped, while "b="
  // gives an empty string, which differs from nullopt.
  const auto q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name)
      return std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return std::nullopt;
}

// Echoes the ref and topic of the request, so that the client can match the answer to what it
// sent.
std::string reply(const Json& ref, const std::string& topic, const std::string& status,
                  Json response) {
  return base::json::to_compact(Json{{"event", "phx_reply"},
                                     {"payload", {{"response", std::move(response)}, {"status", status}}},
                                     {"ref", ref},
                                     {"topic", topic}});
}

}  // namespace

// Hides the stream type, so that one list can hold plain and TLS connections alike. Both calls
// belong on the connections' thread, since the queue and the socket have no lock.
class PeerBase {
 public:
  virtual ~PeerBase() = default;
  virtual void enqueue(Out out) = 0;
  virtual void drop() = 0;
  std::shared_ptr<PeerLog> log;
};

class RealtimeChannel::Impl {
 public:
  Impl(std::optional<Tls> tls, RealtimeLimits limits) : limits(limits), acceptor_(io_) {
    if (tls) {
      tls_.emplace(asio::ssl::context::tls_server);
      // These overloads throw when a file can't be read or used, so a bad certificate or key shows
      // up at construction and not in start().
      tls_->use_certificate_chain_file(tls->cert_file);
      tls_->use_private_key_file(tls->key_file, asio::ssl::context::pem);
    }
  }

  std::optional<std::string> start(const std::string& address, int port) {
    error_code ec;
    const auto ip = asio::ip::make_address(address == "localhost" ? "127.0.0.1" : address, ec);
    if (ec) {
      base::diag("local-backend", "realtime listener: {} is not an IP address", address);
      return std::nullopt;
    }
    const tcp::endpoint at(ip, static_cast<unsigned short>(port));
    // Each step runs only if the ones before it succeeded, so the message below tells of the first
    // failure.
    acceptor_.open(at.protocol(), ec);
    // A restart takes its fixed port back while old connections linger.
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      base::diag("local-backend", "realtime listener on {} port {}: {}", address, port, ec.message());
      error_code closing;
      acceptor_.close(closing);  // so that another port may be tried
      return std::nullopt;
    }
    // An accept must be pending before the thread starts, because run() returns as soon as the
    // io_context has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
    const std::string host = ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
    return fmt::format("{}://{}:{}", tls_ ? "https" : "http", host, acceptor_.local_endpoint().port());
  }

  void stop() {
    // Handlers that have not run yet are left unrun. The joinable check lets stop() be called
    // again, as the destructor does after an explicit stop.
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Runs `f` on the connections' thread and waits for it (bounded).
  template <class F>
  auto on_io(F f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    auto done = task->get_future();
    asio::post(io_, [task] { (*task)(); });
    // Must not be called on the connections' thread, which would then wait for itself. After ten
    // seconds the result is a default value, so a count of 0 can mean that nobody was picked or
    // that no answer came in time.
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return R{};
    return done.get();
  }

  // For each live, joined connection that `pick` accepts. Connections' thread.
  template <class Pick, class Do>
  std::size_t each_peer(Pick pick, Do act) {
    std::size_t n = 0;
    // Peers are not taken out when they end; their expired entries are swept here and in joined().
    std::erase_if(peers_, [](const auto& w) { return w.expired(); });
    for (auto& weak : peers_) {
      // The lock keeps the peer alive through `act`. `act` must not add to peers_, as that could
      // invalidate the loop. The count is of peers picked, not of messages delivered.
      auto peer = weak.lock();
      if (!peer || !pick(*peer->log)) continue;
      act(*peer);
      ++n;
    }
    return n;
  }

  const RealtimeLimits limits;
  std::mutex mu;  // grants, logs, token life
  std::map<std::string, RealtimeGrant> grants;
  std::vector<std::shared_ptr<PeerLog>> logs;
  std::int64_t token_life = kDefaultTokenLife;
  int next_id = 1;
  std::string apikey;

  // Called once the upgrade is done, which is earlier than the topic join that sets log->joined.
  // Until then each_peer can't reach the connection. The list is weak so that it doesn't prolong a
  // connection's life.
  void joined(std::weak_ptr<PeerBase> peer) {
    std::erase_if(peers_, [](const auto& w) { return w.expired(); });
    peers_.push_back(std::move(peer));
  }

  // A connection's log, kept for tests when the log is. Under `mu`.
  void keep(std::shared_ptr<PeerLog> log) {
    if (limits.keep_log) logs.push_back(std::move(log));
  }
  // Of a connection that ended: the oldest ended ones beyond the bound go.
  // Under `mu`.
  void forget_ended() {
    std::size_t ended = std::count_if(logs.begin(), logs.end(), [](const auto& l) { return !l->open; });
    // Logs stand in order of creation, so the walk from the front meets the oldest first. With
    // kept_ended 2 and the list ended, open, ended, ended, the count is 3: the first is erased,
    // the count falls to 2 and the loop stops. Open ones are stepped over and don't count towards
    // the bound.
    for (auto it = logs.begin(); ended > limits.kept_ended && it != logs.end();) {
      if ((*it)->open) {
        ++it;
      } else {
        it = logs.erase(it);
        --ended;
      }
    }
  }
  // Adds to a text list of the log, which keeps the latest. Under `mu`.
  void note(std::vector<std::string>& texts, std::string text) const {
    if (!limits.keep_log) return;
    texts.push_back(std::move(text));
    if (texts.size() > limits.kept_texts) texts.erase(texts.begin());
  }

  // The grant of a token, when it is known and alive.
  std::optional<RealtimeGrant> grant_of(const std::string& token) {
    // Takes mu itself, and the mutex is not recursive, so callers must not hold it. A token that
    // expires at 1000 still works at 999 and is refused at 1000. The grant is returned as a copy,
    // usable after the lock is released.
    std::lock_guard lock(mu);
    auto it = grants.find(token);
    if (it == grants.end() || it->second.expires_unix <= base::clock().now_unix_secs())
      return std::nullopt;
    return it->second;
  }

 private:
  // Defined after Peer, because it creates both kinds of it.
  void accept();

  // Declared before acceptor_, which is built on it and has to be destroyed first.
  asio::io_context io_;
  std::optional<asio::ssl::context> tls_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::vector<std::weak_ptr<PeerBase>> peers_;  // connections' thread only
};

namespace {

// One connection, over plain TCP or TLS. Each pending handler holds a shared_ptr to it, so it goes
// away by itself once no operation is outstanding.
template <class Stream>
class Peer final : public PeerBase, public std::enable_shared_from_this<Peer<Stream>> {
 public:
  template <class... Args>
  Peer(RealtimeChannel::Impl& channel, Args&&... args)
      : channel_(channel), ws_(std::forward<Args>(args)...) {
    // The log is made even when logs aren't kept, since each_peer and the join reply depend on it.
    log = std::make_shared<PeerLog>();
    std::lock_guard lock(channel_.mu);
    log->id = channel_.next_id++;
    channel_.keep(log);
  }

  void run() {
    // Until the upgrade, a connection that says nothing is let go.
    beast::get_lowest_layer(ws_).expires_after(channel_.limits.upgrade_within);
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      read_request();
    } else {
      // Over TLS the handshake comes before any HTTP can be read. The deadline set above covers
      // both steps together.
      ws_.next_layer().async_handshake(asio::ssl::stream_base::server,
                                       [self = this->shared_from_this()](error_code ec) {
                                         if (ec) return self->ended();
                                         self->read_request();
                                       });
    }
  }

  void enqueue(Out out) override {
    // A peer that reads nothing would make the queue grow with every change.
    if (queue_.size() >= channel_.limits.max_waiting) return drop();
    queue_.push_back(std::move(out));
    if (!writing_) write_next();
  }

  void drop() override {
    error_code ec;
    // Acts on the TCP socket directly, with no websocket close and no TLS shutdown. Pending
    // operations then fail, and a failed read is what marks the log as ended.
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  void read_request() {
    // The request is read here, before the websocket takes over, so that its address and key can
    // be checked and refused with a plain HTTP answer.
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = this->shared_from_this()](error_code ec, std::size_t) {
                       if (ec) return self->ended();
                       self->on_request();
                     });
  }

  void on_request() {
    const std::string target(request_.target());
    // The path must match exactly once the query is cut off. A missing parameter is nullopt, which
    // equals no string, so it is refused like a wrong one.
    const bool ours = target.substr(0, target.find('?')) == kPath &&
                      query_value(target, "apikey") == channel_.apikey &&
                      query_value(target, "vsn") == "1.0.0";
    if (!websocket::is_upgrade(request_) || !ours) {
      // Shared with the handler because async_write doesn't copy the message, which must live
      // until the write completes.
      auto res = std::make_shared<http::response<http::string_body>>(http::status::unauthorized,
                                                                     request_.version());
      res->set(http::field::content_type, "application/json");
      res->body() = R"({"message":"no such realtime address or key"})";
      res->prepare_payload();
      res->keep_alive(false);
      http::async_write(ws_.next_layer(), *res,
                        [self = this->shared_from_this(), res](error_code, std::size_t) {
                          // No read is pending at this point that would notice the end, so the
                          // handler calls ended() itself, whether or not the write worked.
                          self->drop();
                          self->ended();
                        });
      return;
    }
    ws_.read_message_max(kMaxFrame);
    // The stream's own deadline has to be off before the websocket's timers take over, or the one
    // from run() would still cut the connection.
    beast::get_lowest_layer(ws_).expires_never();  // the websocket's own timeouts from here
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = channel_.limits.upgrade_within;
    timeouts.idle_timeout = channel_.limits.silent_within;
    // Without automatic pings, a client has to send something within silent_within to stay
    // connected, and the pings it gets are those asked for through ping().
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.async_accept(request_, [self = this->shared_from_this()](error_code ec) {
      if (ec) return self->ended();
      self->channel_.joined(self);
      // A weak pointer, because the stream belongs to the peer and a shared one in its callback
      // would keep the peer alive for good. Beast calls this while a read is in progress, so pongs
      // are noted thanks to the read loop.
      self->ws_.control_callback([weak = std::weak_ptr(self)](websocket::frame_type kind,
                                                              beast::string_view payload) {
        auto peer = weak.lock();
        if (!peer || kind != websocket::frame_type::pong) return;
        std::lock_guard lock(peer->channel_.mu);
        peer->channel_.note(peer->log->pongs, std::string(payload));
      });
      self->read_next();
    });
  }

  void read_next() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->ended();
      if (self->ws_.got_text()) self->on_text(beast::buffers_to_string(self->buffer_.data()));
      // async_read appends to the buffer, so without this the next message would come out joined
      // to the last. Binary messages are consumed too, but otherwise ignored.
      self->buffer_.consume(self->buffer_.size());
      self->read_next();
    });
  }

  void on_text(std::string text) {
    {
      std::lock_guard lock(channel_.mu);
      channel_.note(log->received, text);
    }
    const RealtimeMessage msg = read_realtime_message(text);
    if (msg.kind == RealtimeMessage::Kind::Heartbeat)
      return enqueue({Out::Kind::Text, reply(msg.ref, msg.topic, "ok", Json::object())});
    if (msg.kind != RealtimeMessage::Kind::Join) return;
    const auto grant = channel_.grant_of(msg.access_token);
    // The token, the topic and the row filter must all agree on the workspace. For workspace "w1"
    // the topic has to be "realtime:sync:w1". A refusal leaves the connection open, so the client
    // may try again.
    if (!grant || msg.topic != "realtime:sync:" + grant->workspace ||
        !asks_for_rows_of(msg.changes, grant->workspace)) {
      const char* why = !grant ? "invalid or expired token" : "topic or filter not granted";
      return enqueue({Out::Kind::Text, reply(msg.ref, msg.topic, "error", {{"reason", why}})});
    }
    {
      // grant_of has released mu by now, so it can be taken here. A later successful join on the
      // same connection replaces these values, while a refused one leaves them as they were.
      std::lock_guard lock(channel_.mu);
      log->session = grant->session;
      log->account = grant->account;
      log->workspace = grant->workspace;
      log->joined = true;
    }
    Json granted = msg.changes[0];
    granted["id"] = log->id;
    enqueue({Out::Kind::Text,
             reply(msg.ref, msg.topic, "ok", {{"postgres_changes", Json::array({granted})}})});
  }

  // Starts the front item and is called again from its handler, so one write is in flight at a
  // time, as Beast requires. writing_ tells enqueue() whether that chain is already running.
  void write_next() {
    if (queue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    // The trailing parameters take the byte count that a text write reports and pings and closes
    // don't.
    auto done = [self = this->shared_from_this()](error_code ec, auto&&...) {
      // The item stays at the front until now because the write refers to its bytes. Adding to the
      // back of a deque doesn't move it.
      self->queue_.pop_front();
      if (ec) {
        self->queue_.clear();
        self->writing_ = false;
        return;
      }
      self->write_next();
    };
    const Out& out = queue_.front();
    switch (out.kind) {
      case Out::Kind::Text:
        ws_.text(true);
        ws_.async_write(asio::buffer(out.data), done);
        break;
      case Out::Kind::Ping:
        // The websocket protocol allows at most 125 bytes in a control frame, so a payload of 200
        // is cut to its first 125.
        ws_.async_ping(websocket::ping_data(out.data.substr(0, 125).c_str()), done);
        break;
      case Out::Kind::Close:
        ws_.async_close(websocket::close_code::normal, done);
        break;
    }
  }

  // Takes mu, so it must be called without it.
  void ended() {
    std::lock_guard lock(channel_.mu);
    log->open = false;
    channel_.forget_ended();
  }

  RealtimeChannel::Impl& channel_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::deque<Out> queue_;
  bool writing_ = false;
};

}  // namespace

void RealtimeChannel::Impl::accept() {
  // The new peer is held by no one here; the handlers that run() starts keep it alive. Since run()
  // doesn't wait, the next accept is set up at once.
  acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
    if (ec) return;  // stopped
    if (tls_) {
      std::make_shared<Peer<beast::ssl_stream<beast::tcp_stream>>>(
          *this, beast::tcp_stream(std::move(socket)), *tls_)
          ->run();
    } else {
      std::make_shared<Peer<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)))->run();
    }
    accept();
  });
}

RealtimeChannel::RealtimeChannel(std::optional<Tls> tls, RealtimeLimits limits)
    : impl_(std::make_unique<Impl>(std::move(tls), limits)), apikey_(random_token("rtk_")) {
  // Set before start() can launch the thread, which is why on_request reads it without the lock.
  impl_->apikey = apikey_;
}

RealtimeChannel::~RealtimeChannel() { stop(); }

std::optional<std::string> RealtimeChannel::start(const std::string& address, int port) {
  return impl_->start(address, port);
}
void RealtimeChannel::stop() { impl_->stop(); }

std::string RealtimeChannel::grant(const RealtimeGrant& grant) {
  std::string token = random_token("rtt_");
  std::lock_guard lock(impl_->mu);
  // Lapsed ones open nothing; kept, every token asked for would stay.
  const std::int64_t now = base::clock().now_unix_secs();
  std::erase_if(impl_->grants, [&](const auto& entry) { return entry.second.expires_unix <= now; });
  // The expiry is the caller's, taken as given; token_life is not applied here. It is checked when
  // a client joins.
  impl_->grants[token] = grant;
  return token;
}

std::size_t RealtimeChannel::grants_kept() const {
  std::lock_guard lock(impl_->mu);
  return impl_->grants.size();
}

std::int64_t RealtimeChannel::token_life_secs() const {
  std::lock_guard lock(impl_->mu);
  return impl_->token_life;
}

void RealtimeChannel::set_token_life_secs(std::int64_t secs) {
  std::lock_guard lock(impl_->mu);
  impl_->token_life = secs;
}

void RealtimeChannel::broadcast(const std::string& account, const std::string& workspace,
                                const Json& record, std::string_view type) {
  // For a DELETE the row goes into old_record. For other types it goes into record, and old_record
  // is an empty object.
  const Json message = {
      {"event", "postgres_changes"},
      {"payload",
       {{"data",
         {{"columns", Json::array()},
          {"commit_timestamp", base::format_utc(base::clock().now_unix_secs())},
          {"errors", nullptr},
          {"old_record", type == "DELETE" ? record : Json::object()},
          {"record", type == "DELETE" ? Json() : record},
          {"schema", "public"},
          {"table", "sync_files"},
          {"type", type}}},
        {"ids", Json::array({1})}}},
      {"ref", nullptr},
      {"topic", "realtime:sync:" + workspace}};
  std::string text = base::json::to_compact(message);
  impl_->on_io([&] {
    // Needs a completed join, unlike the calls below, which also reach connections that have
    // upgraded but not joined.
    return impl_->each_peer(
        [&](const PeerLog& l) { return l.joined && l.account == account && l.workspace == workspace; },
        [&](PeerBase& p) { p.enqueue({Out::Kind::Text, text}); });
  });
}

namespace {
auto picks(const RealtimeTarget& target) {
  // Without a session each upgraded connection matches. One that hasn't joined has an empty
  // session, so a target naming a session passes it over.
  return [target](const PeerLog& l) { return !target.session || l.session == *target.session; };
}
}  // namespace

std::size_t RealtimeChannel::ping(const RealtimeTarget& target, const std::string& payload) {
  return impl_->on_io([&] {
    return impl_->each_peer(picks(target), [&](PeerBase& p) { p.enqueue({Out::Kind::Ping, payload}); });
  });
}

std::size_t RealtimeChannel::close(const RealtimeTarget& target) {
  return impl_->on_io([&] {
    // The close waits its turn behind whatever is already queued, whereas drop() cuts the
    // connection at once.
    return impl_->each_peer(picks(target), [&](PeerBase& p) { p.enqueue({Out::Kind::Close, {}}); });
  });
}

std::size_t RealtimeChannel::drop(const RealtimeTarget& target) {
  return impl_->on_io([&] { return impl_->each_peer(picks(target), [](PeerBase& p) { p.drop(); }); });
}

std::size_t RealtimeChannel::send_text(const RealtimeTarget& target, const std::string& text) {
  return impl_->on_io([&] {
    return impl_->each_peer(picks(target), [&](PeerBase& p) { p.enqueue({Out::Kind::Text, text}); });
  });
}

Json RealtimeChannel::connections() const {
  // Copies the logs under the lock, so the result is a snapshot. It is empty when keep_log is off.
  std::lock_guard lock(impl_->mu);
  Json out = Json::array();
  for (const auto& l : impl_->logs)
    out.push_back({{"id", l->id},
                   {"session", l->session},
                   {"workspace", l->workspace},
                   {"joined", l->joined},
                   {"open", l->open},
                   {"received", l->received},
                   {"pongs", l->pongs}});
  return out;
}

void RealtimeChannel::clear_log() {
  std::lock_guard lock(impl_->mu);
  // Logs of open connections stay listed, as their peers still write to them; just their texts are
  // emptied.
  std::erase_if(impl_->logs, [](const auto& l) { return !l->open; });
  for (auto& l : impl_->logs) {
    l->received.clear();
    l->pongs.clear();
  }
}

}  // namespace localbackend
