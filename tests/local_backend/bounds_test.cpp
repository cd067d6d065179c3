// What requests from a network can make the backend keep: how often a
// sign-in link may be asked for, and the bounds of every table and log a
// request adds to (links, tokens, web tokens, the request log, the realtime
// service's grants, connections and log).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "base/clock.h"
#include "control/control.h"
#include "realtime/realtime_channel.h"
#include "serving/request_bodies.h"
#include "sign_in/link_limits.h"
#include "accounts/store.h"
#include "support/testsupport.h"
#include "accounts/web_tokens.h"

namespace {

using namespace localbackend;
using namespace std::chrono_literals;

constexpr std::int64_t kMinute = 60 * 1000;

TEST(SignInLinkLimits, PerAddressAndPerPeer) {
  LinkRequestLimits limits;
  std::int64_t now = 1'700'000'000'000;
  // An address gets five links at once, then one more every three minutes,
  // whatever its case and wherever the requests come from.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limits.take("ana@team.example", "10.0.0." + std::to_string(i), now));
  EXPECT_FALSE(limits.take("ANA@Team.Example", "10.0.0.9", now));
  EXPECT_FALSE(limits.take("ana@team.example", "10.0.0.9", now + 2 * kMinute));
  EXPECT_TRUE(limits.take("ana@team.example", "10.0.0.9", now + 3 * kMinute));
  EXPECT_FALSE(limits.take("ana@team.example", "10.0.0.9", now + 3 * kMinute));

  // A peer gets thirty at once, over any addresses, then one every 20 s;
  // refused ones count.
  LinkRequestLimits peer;
  int taken = 0;
  for (int i = 0; i < 40; ++i) taken += peer.take("u" + std::to_string(i % 35) + "@team.example", "10.0.0.1", now);
  EXPECT_EQ(taken, 30);
  EXPECT_TRUE(peer.take("bo@team.example", "10.0.0.2", now));
  EXPECT_FALSE(peer.take("bo@team.example", "10.0.0.1", now + 19'000));
  EXPECT_TRUE(peer.take("bo@team.example", "10.0.0.1", now + 20'000));

  // A peer over its limit spends no address's allowance.
  LinkRequestLimits lockout;
  for (int i = 0; i < 30; ++i) lockout.take("x" + std::to_string(i) + "@elsewhere.example", "10.6.6.6", now);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(lockout.take("ana@team.example", "10.6.6.6", now));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lockout.take("ana@team.example", "10.0.0.1", now));
}

TEST(SignInLinkLimits, TheTableStaysBounded) {
  LinkRequestLimits limits;
  const std::int64_t now = 1'700'000'000'000;
  // Made-up addresses from made-up peers: two entries a request.
  const std::size_t requests = LinkRequestLimits::kMaxKeys / 2 + 100;
  std::size_t taken = 0;
  for (std::size_t i = 0; i < requests; ++i)
    taken += limits.take("u" + std::to_string(i) + "@x.example", "peer-" + std::to_string(i), now);
  EXPECT_EQ(taken, LinkRequestLimits::kMaxKeys / 2);
  EXPECT_LE(limits.keys(), LinkRequestLimits::kMaxKeys);
  // Once their buckets are full again they are forgotten, and new ones fit.
  EXPECT_TRUE(limits.take("ana@team.example", "10.0.0.1", now + 3 * kMinute));
  EXPECT_LE(limits.keys(), 2u);
}

class WithClock : public ::testing::Test {
 protected:
  WithClock() { base::set_clock(&clock_); }
  ~WithClock() override { base::set_clock(nullptr); }
  base::FakeClock clock_;
};

using StoreBounds = WithClock;

TEST_F(StoreBounds, LapsedLinksAndTokensAreForgotten) {
  testsupport::TempDir dir;
  Store store(dir.path());
  const Json device = {{"hardware_uuid", "hw-a"}};
  auto used = store.create_sign_in_link("ana@team.example", "magic-link");
  ASSERT_TRUE(store.claim(used.claim_code, device));
  store.create_sign_in_link("ana@team.example", "magic-link");
  EXPECT_EQ(store.links_kept(), 2u);
  clock_.advance_ms((Store::kSignInLinkSecs + 1) * 1000);
  auto fresh = store.create_sign_in_link("ana@team.example", "magic-link");
  EXPECT_EQ(store.links_kept(), 1u);
  EXPECT_TRUE(store.find_link_by_token(fresh.link_token));

  // A device token goes one token life after it lapsed, a refresh token when
  // it lapses; until then a spent refresh token is still told apart.
  const std::size_t first = store.tokens_kept();
  EXPECT_EQ(first, 2u);
  auto [_, pair] = store.sign_in_directly("ana@team.example", device);
  TokenPair next;
  ASSERT_EQ(store.refresh(pair.refresh_token, "hw-a", next), RefreshOutcome::Ok);
  EXPECT_EQ(store.tokens_kept(), 6u);
  EXPECT_EQ(store.refresh(pair.refresh_token, "hw-a", next), RefreshOutcome::Used);
  clock_.advance_ms(Store::kRefreshTokenSecs * 1000);
  store.sign_in_directly("ana@team.example", device);
  EXPECT_EQ(store.tokens_kept(), 2u);
  // Kept as they are across a restart.
  EXPECT_EQ(Store(dir.path()).tokens_kept(), 2u);
}

TEST(WebTokenBounds, LapsedTokensGoAtTheNextMint) {
  WebTokens tokens;
  tokens.remember("wt_a", "ana@team.example", 1000);
  tokens.remember("wt_b", "ana@team.example", 1000 + WebTokens::kLifetimeSecs);
  EXPECT_EQ(tokens.kept(), 2u);
  tokens.remember("wt_c", "ana@team.example", 1001 + WebTokens::kLifetimeSecs);
  EXPECT_EQ(tokens.kept(), 2u);
  EXPECT_FALSE(tokens.user("wt_a", 1001 + WebTokens::kLifetimeSecs, false));
  EXPECT_TRUE(tokens.user("wt_b", 1001 + WebTokens::kLifetimeSecs, false));
}

TEST(RequestLogBounds, TheLatestRequestsAreKept) {
  Control control;
  for (std::size_t i = 0; i < Control::kKeptRequests + 10; ++i)
    control.record({"GET", "/r" + std::to_string(i), "", {}, ""});
  EXPECT_EQ(control.requests_kept(), Control::kKeptRequests);
  EXPECT_EQ(control.requests_json().back()["path"], "/r" + std::to_string(Control::kKeptRequests + 9));
  EXPECT_EQ(control.requests_json().front()["path"], "/r10");

  // Bodies count too: two that pass the bound together leave the later one.
  control.reset();
  const std::string body(Control::kKeptBodyBytes / 2 + 1, 'x');
  control.record({"POST", "/first", "", {}, body});
  control.record({"POST", "/second", "", {}, body});
  ASSERT_EQ(control.requests_kept(), 1u);
  EXPECT_EQ(control.requests_json()[0]["path"], "/second");
}

// A plain connection to the realtime service's port.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    timeval bound{10, 0};  // a test that fails does not hang
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  }
  ~RawConnection() { close(); }
  bool connected() const { return connected_; }
  void send_text(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), ssize_t(text.size())); }
  // What arrives before the service closes the connection; nothing more
  // when it is still open after ten seconds.
  std::optional<std::string> until_closed() {
    std::string got;
    char buf[4096];
    for (;;) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return got;
      if (n < 0) return std::nullopt;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  // What arrives up to and with `end`; nothing when the connection ends first.
  std::optional<std::string> read_through(std::string_view end) {
    std::string got;
    char c;
    while (!got.ends_with(end)) {
      if (recv(fd_, &c, 1, 0) != 1) return std::nullopt;
      got.push_back(c);
    }
    return got;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

int port_of(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 1000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

std::string upgrade_request(const RealtimeChannel& channel) {
  return "GET /realtime/v1/websocket?apikey=" + channel.apikey() +
         "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

TEST(RequestBodies, OnlyStreamedUploadsMayBeLongerThanAnyRoutesRequest) {
  const struct {
    const char* path;
    httplib::Headers headers;
    int refused;  // 0: let through
  } cases[] = {
      {"/api/sync/upsert", {{"Content-Length", "33554432"}}, 0},
      {"/api/sync/upsert", {{"Content-Length", "33554433"}}, 413},
      {"/api/sync/upsert", {{"Content-Length", "99999999999999999999999"}}, 413},
      {"/api/sync/upsert", {{"Transfer-Encoding", "chunked"}}, 411},
      {"/api/sync/upsert", {}, 0},
      {"/storage/ana/ws/video.mp4", {{"Content-Length", "217055232"}}, 0},
      {"/storage/ana/ws/video.mp4", {{"Transfer-Encoding", "chunked"}}, 0},
  };
  for (const auto& c : cases) {
    auto refusal = body_refusal(c.path, c.headers);
    EXPECT_EQ(refusal ? refusal->status : 0, c.refused) << c.path << " " << c.headers.begin()->second;
  }
}

// The backend answers at once, without waiting for a body it will not read.
TEST(RequestBodies, ABodyTooLongIsRefusedBeforeItIsSent) {
  backend_test::LocalBackend backend;
  const std::string& url = backend.url();
  RawConnection c(std::stoi(url.substr(url.rfind(':') + 1)));
  c.send_text("POST /api/sync/upsert HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
              "Content-Length: 4294967296\r\n\r\n{\"workspace_uuid\":");
  const auto started = std::chrono::steady_clock::now();
  auto status_line = c.read_through("\r\n");
  ASSERT_TRUE(status_line);
  EXPECT_EQ(*status_line, "HTTP/1.1 413 Payload Too Large\r\n");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);  // the server's read time-out is 5 s
}

// A client's text frame (short, masked with zeros as the protocol allows).
std::string text_frame(const std::string& text) {
  return std::string{'\x81', static_cast<char>(0x80 | text.size()), 0, 0, 0, 0} + text;
}

TEST(RealtimeBounds, ASilentConnectionIsLetGoBeforeAndAfterItsUpgrade) {
  RealtimeChannel channel(std::nullopt, {.upgrade_within = 300ms, .silent_within = 1s});
  auto url = channel.start();
  ASSERT_TRUE(url);
  RawConnection silent(port_of(*url));
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(silent.until_closed(), "");

  RawConnection upgraded(port_of(*url));
  upgraded.send_text(upgrade_request(channel));
  auto got = upgraded.until_closed();
  ASSERT_TRUE(got) << "still open";
  EXPECT_TRUE(got->starts_with("HTTP/1.1 101")) << *got;
}

TEST(RealtimeBounds, APeerThatReadsNothingIsLetGo) {
  RealtimeChannel channel(std::nullopt, {.max_waiting = 50});
  auto url = channel.start();
  ASSERT_TRUE(url);
  RawConnection reader_of_nothing(port_of(*url));
  reader_of_nothing.send_text(upgrade_request(channel));
  ASSERT_TRUE(eventually([&] { return channel.ping({}, "p") == 1; }));
  // Big texts fill the socket's buffers, then the queue behind them.
  const std::string text(64 * 1024, 'x');
  std::size_t sent = 0;
  while (channel.send_text({}, text) == 1 && sent < 600) ++sent;
  EXPECT_LT(sent, 600u);
  EXPECT_TRUE(eventually([&] { return channel.ping({}, "p") == 0; }));
}

TEST(RealtimeBounds, TheLogKeepsRecentConnectionsOrNoneFacingANetwork) {
  RealtimeChannel logged(std::nullopt, {.kept_ended = 3, .kept_texts = 2});
  auto url = logged.start();
  ASSERT_TRUE(url);
  for (int i = 0; i < 10; ++i) {
    RawConnection c(port_of(*url));
    c.send_text("GET / HTTP/1.1\r\nHost: x\r\n\r\n");  // refused, and ended
    c.until_closed();
  }
  ASSERT_TRUE(eventually([&] {
    auto log = logged.connections();
    return !log.empty() && !log.back()["open"].get<bool>() && log.back()["id"] == 10;
  }));
  EXPECT_EQ(logged.connections().size(), 3u);
  // Of an open one, its latest texts.
  RawConnection talker(port_of(*url));
  talker.send_text(upgrade_request(logged));
  ASSERT_TRUE(talker.read_through("\r\n\r\n"));  // a client speaks once it is upgraded
  for (const char* text : {"one", "two", "three"}) talker.send_text(text_frame(text));
  ASSERT_TRUE(eventually([&] {
    auto log = logged.connections();
    return log.back()["received"] == Json::array({"two", "three"});
  })) << logged.connections().back();

  RealtimeChannel unlogged(std::nullopt, {.keep_log = false});
  url = unlogged.start();
  ASSERT_TRUE(url);
  RawConnection c(port_of(*url));
  c.send_text(upgrade_request(unlogged));
  ASSERT_TRUE(eventually([&] { return unlogged.ping({}, "p") == 1; }));
  EXPECT_TRUE(unlogged.connections().empty());
}

TEST(RealtimeBounds, LapsedGrantsAreForgotten) {
  base::FakeClock clock;
  base::set_clock(&clock);
  RealtimeChannel channel(std::nullopt);
  const std::int64_t now = clock.now_unix_secs();
  channel.grant({"ana@team.example", "ws", "s", now + 10});
  clock.advance_ms(11'000);
  channel.grant({"ana@team.example", "ws", "s", now + 100});
  EXPECT_EQ(channel.grants_kept(), 1u);
  base::set_clock(nullptr);
}

}  // namespace
