#pragma once
// The realtime service of the backend: a websocket listener of its own
// (the address the realtime-token reply names) speaking the Phoenix channel
// protocol. A client joins "realtime:sync:<workspace>" with a token the
// backend granted for that workspace; row changes of the workspace then
// reach every joined connection of the account, and nobody else.
//
// Tests steer it: a ping, a close, a dropped socket or any text sent to the
// connections of one session (or all), a short token life, and a log of
// what each connection sent.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace localbackend {

struct RealtimeGrant {
  std::string account;
  std::string workspace;
  std::string session;  // the sign-in the token was granted to
  std::int64_t expires_unix = 0;
};

// What a connection may hold of the service, and what the service keeps of
// it. A backend facing a network keeps no log: anyone who reaches the port
// could fill it.
struct RealtimeLimits {
  bool keep_log = true;
  // The TLS handshake and the upgrade request are over within this, or the
  // connection is let go.
  std::chrono::milliseconds upgrade_within{10'000};
  // An open socket that hears nothing (the program's heartbeat comes every
  // half minute) for this long is let go.
  std::chrono::seconds silent_within{300};
  // Messages waiting for a peer that does not read: past this it is let go.
  std::size_t max_waiting = 1000;
  // Of the log: the ended connections and each one's texts and pongs kept.
  std::size_t kept_ended = 256;
  std::size_t kept_texts = 1000;
};

// Which connections a control action is for: those of one session, or all.
struct RealtimeTarget {
  std::optional<std::string> session;
};

class RealtimeChannel {
 public:
  struct Tls {
    std::string cert_file;
    std::string key_file;
  };
  explicit RealtimeChannel(std::optional<Tls> tls, RealtimeLimits limits = {});
  ~RealtimeChannel();
  RealtimeChannel(const RealtimeChannel&) = delete;
  RealtimeChannel& operator=(const RealtimeChannel&) = delete;

  // Listens on `address` (the backend's own) and `port` (0: any free one);
  // gives "http://<address>:<port>" (https with TLS), or nothing when it
  // cannot, said in one line naming the port.
  std::optional<std::string> start(const std::string& address = "127.0.0.1", int port = 0);
  void stop();

  const std::string& apikey() const { return apikey_; }
  // A token for the grant's workspace.
  std::string grant(const RealtimeGrant& grant);
  // Grants held; those that lapsed go at the next grant.
  std::size_t grants_kept() const;
  // The life of tokens granted from now on.
  std::int64_t token_life_secs() const;
  void set_token_life_secs(std::int64_t secs);

  // A row change of `workspace`: `record` goes to the joined connections.
  void broadcast(const std::string& account, const std::string& workspace,
                 const base::json::Json& record, std::string_view type);

  // Each returns the number of connections it reached.
  std::size_t ping(const RealtimeTarget& target, const std::string& payload);
  std::size_t close(const RealtimeTarget& target);
  std::size_t drop(const RealtimeTarget& target);
  std::size_t send_text(const RealtimeTarget& target, const std::string& text);

  // [{id, session, workspace, joined, open, received: [texts], pongs:
  // [payloads]}], oldest first; nothing when the log is not kept.
  base::json::Json connections() const;
  void clear_log();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string apikey_;
};

}  // namespace localbackend
