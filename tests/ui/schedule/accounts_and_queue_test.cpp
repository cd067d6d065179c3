// The accounts and the queue read together for the Upcoming and Today pages:
// the two reads overlap, and a read that gives no result fails both with
// the pool's reason, so that the page shows an error instead of loading on.

#include "ui/schedule/accounts_and_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

struct Reader {
  std::function<base::Result<std::vector<XAccount>>()> accounts;
  std::function<base::Result<int>()> posts;
  std::optional<AccountsAndQueue<int>> read;
};
Reader* g_reader = nullptr;

rx::Task<void> read_into(Reader& r) {
  auto reading = read_accounts_and_queue<int>(r.accounts, r.posts);
  r.read = co_await reading;
}

rx::El ReadsOnce(rx::Cx& cx) {
  cx.once([&] {
    cx.spawn(read_into(*g_reader));
    return true;
  });
  return rx::el("div");
}

class AccountsAndQueueTest : public ::testing::Test {
 protected:
  AccountsAndQueueTest() { g_reader = &reader_; }
  ~AccountsAndQueueTest() override {
    host_.runtime().unmount_all();
    g_reader = nullptr;
  }
  void read() {
    host_.mount(rx::component(ReadsOnce));
    host_.settle();
    ASSERT_TRUE(reader_.read.has_value());
  }

  Reader reader_;
  rx::headless::HeadlessHost host_;
};

TEST_F(AccountsAndQueueTest, TheTwoReadsOverlap) {
  // Each read waits for the other to have begun: read one after the other,
  // the first would wait out its bound and fail.
  std::promise<void> accounts_began, posts_began;
  auto accounts_seen = accounts_began.get_future();
  auto posts_seen = posts_began.get_future();
  const auto bound = std::chrono::milliseconds(testsupport::wait_bound_ms(10000));
  reader_.accounts = [&]() -> base::Result<std::vector<XAccount>> {
    accounts_began.set_value();
    if (posts_seen.wait_for(bound) != std::future_status::ready) return base::Error("the queue was never read");
    return std::vector<XAccount>{XAccount{"acc-1", "ana", std::string("Ana"), std::nullopt}};
  };
  reader_.posts = [&]() -> base::Result<int> {
    posts_began.set_value();
    if (accounts_seen.wait_for(bound) != std::future_status::ready) return base::Error("the accounts were never asked");
    return 3;
  };
  read();
  const auto& got = *reader_.read;
  ASSERT_TRUE(got.accounts) << got.accounts.error().message();
  ASSERT_EQ(got.accounts->size(), 1u);
  EXPECT_EQ(got.accounts->front().id, "acc-1");
  ASSERT_TRUE(got.posts) << got.posts.error().message();
  EXPECT_EQ(*got.posts, 3);
}

TEST_F(AccountsAndQueueTest, AReadThatThrowsFailsBothWithThePoolsReason) {
  reader_.accounts = [] { return base::Result<std::vector<XAccount>>(std::vector<XAccount>{}); };
  reader_.posts = []() -> base::Result<int> { throw std::runtime_error("the clip folder vanished"); };
  read();
  const auto& got = *reader_.read;
  ASSERT_FALSE(got.accounts);
  ASSERT_FALSE(got.posts);
  EXPECT_EQ(got.posts.error().message(), "join error: job panicked: the clip folder vanished");
  EXPECT_EQ(got.accounts.error().message(), got.posts.error().message());
}

}  // namespace
}  // namespace tv
