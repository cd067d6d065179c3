#pragma once
// A blocking websocket client for one connection ("ws://" or "wss://", the
// host's certificate verified against the system's authorities and the one
// named by CURL_CA_BUNDLE, as the sync transfers are). Reads wait at most a
// given time and a read cut short by it stays pending for the next call, so
// no frame is lost to a time-out. Pings are answered with their payload by
// the client itself and also reported.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

struct WsFrame {
  enum class Kind { Text, Ping, Pong, Close, Other, TimedOut };
  Kind kind = Kind::Other;
  std::string data;
};

class WebSocketClient {
 public:
  // Resolves, connects (within `connect_timeout`), handshakes. Errors: the
  // address's fault or the network's, as the cause of nothing further.
  static base::Result<std::unique_ptr<WebSocketClient>> connect(
      std::string_view url, std::chrono::milliseconds connect_timeout);

  virtual ~WebSocketClient() = default;
  virtual base::Status send_text(std::string_view text) = 0;
  // The next frame, or TimedOut after `wait`. A server that went away
  // without a close frame is an error.
  virtual base::Result<WsFrame> next(std::chrono::milliseconds wait) = 0;
};

// The largest message accepted; a bigger one ends the connection.
inline constexpr std::size_t kMaxRealtimeMessage = 1 << 20;

}  // namespace tv
