/*
 * Exercises a queue shared between threads: values come out in the order sent, and an empty result
 * means that nothing was there, the wait ran out or the channel is closed and drained. Closing
 * refuses new values but leaves queued ones to be received. The later tests run real threads, so
 * they hold for whatever order the scheduler picks.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace base {
namespace {

TEST(Channel, DeliversInOrderAndReportsEmpty) {
  Channel<int> ch;
  EXPECT_EQ(ch.try_recv(), std::nullopt);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ch.send(i));
  EXPECT_EQ(ch.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ch.recv(), i);
  EXPECT_EQ(ch.try_recv(), std::nullopt);
}

TEST(Channel, CarriesMoveOnlyValues) {
  Channel<std::unique_ptr<int>> ch;
  ch.send(std::make_unique<int>(7));
  auto v = ch.recv();
  // The first test is for a received value, the second for a pointer that is not null; both must
  // hold before the double dereference.
  ASSERT_TRUE(v && *v);
  EXPECT_EQ(**v, 7);
}

TEST(Channel, CloseRefusesSendsButKeepsQueuedValues) {
  Channel<int> ch;
  ch.send(1);
  ch.send(2);
  ch.close();
  EXPECT_TRUE(ch.closed());
  EXPECT_FALSE(ch.send(3));
  EXPECT_EQ(ch.recv(), 1);
  EXPECT_EQ(ch.recv_for(std::chrono::seconds(5)), 2);
  // Closed and drained: nothing, without blocking.
  EXPECT_EQ(ch.recv(), std::nullopt);
  EXPECT_EQ(ch.recv_for(std::chrono::seconds(5)), std::nullopt);
}

TEST(Channel, RecvForGivesUpWhenNothingArrives) {
  Channel<int> ch;
  EXPECT_EQ(ch.recv_for(std::chrono::milliseconds(1)), std::nullopt);
  EXPECT_FALSE(ch.closed());
}

TEST(Channel, CloseWakesEveryBlockedReceiver) {
  Channel<int> ch;
  std::vector<std::thread> receivers;
  std::atomic<int> woke{0};
  for (int i = 0; i < 3; ++i) {
    receivers.emplace_back([&] {
      // A receiver may reach recv before or after the close below. Both ways must give an empty
      // result, so the test needs no wait for the threads to block.
      if (!ch.recv()) ++woke;
    });
  }
  ch.close();
  for (auto& t : receivers) t.join();
  EXPECT_EQ(woke, 3);
}

// A sender keeping a few values queued waits for room: a receive or a close
// ends the wait long before its bound, and with neither it gives up.
TEST(Channel, WaitBelowEndsWithAReceiveOrACloseElseAtItsBound) {
  using namespace std::chrono_literals;
  enum class End { receive, close, none };
  for (End end : {End::receive, End::close, End::none}) {
    SCOPED_TRACE(static_cast<int>(end));
    Channel<int> ch;
    ch.send(1);
    ch.send(2);
    // Two values are already below three, so this succeeds even with no time to wait.
    EXPECT_TRUE(ch.wait_below(3, 0ms));
    std::thread other([&] {
      std::this_thread::sleep_for(20ms);
      if (end == End::receive) ch.recv();
      if (end == End::close) ch.close();
    });
    const auto t0 = std::chrono::steady_clock::now();
    // Two queued values are not below two, so the call has to wait. A receive leaves one and gives
    // true; a close gives false with both still queued. The 60 s bound lies well above the 30 s
    // checked below, so a wait that missed its wake-up fails the test.
    const bool room = ch.wait_below(2, end == End::none ? 100ms : 60s);
    const auto waited = std::chrono::steady_clock::now() - t0;
    other.join();
    EXPECT_EQ(room, end == End::receive);
    EXPECT_LT(waited, 30s);
    if (end == End::none) {
      EXPECT_GE(waited, 100ms);
    }
  }
}

TEST(Channel, ManyProducersAndConsumersDeliverEachValueOnce) {
  constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 20000;
  Channel<int> ch;
  std::vector<std::vector<int>> received(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    // The index is copied because the loop variable changes. Each consumer appends to its own
    // vector only, so the vectors need no lock.
    consumers.emplace_back([&, c] {
      while (auto v = ch.recv()) received[c].push_back(*v);
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // The value tells who sent it: 45000 / 20000 = 2, so it came from producer 2.
      for (int i = 0; i < kPerProducer; ++i) ch.send(p * kPerProducer + i);
    });
  }
  // Producers finish before the close, or their remaining sends would be refused. The close then
  // lets the consumers drain the queue and leave their loops.
  for (auto& t : producers) t.join();
  ch.close();
  for (auto& t : consumers) t.join();

  std::vector<int> all;
  for (const auto& r : received) {
    // Each consumer sees one producer's values in the order they were sent.
    for (int p = 0; p < kProducers; ++p) {
      std::vector<int> mine;
      std::copy_if(r.begin(), r.end(), std::back_inserter(mine),
                   [&](int v) { return v / kPerProducer == p; });
      EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    }
    all.insert(all.end(), r.begin(), r.end());
  }
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t{kProducers * kPerProducer});
  // After sorting, position i must hold i, which rules out both a lost and a doubled value.
  for (int i = 0; i < kProducers * kPerProducer; ++i) ASSERT_EQ(all[i], i);
}

}  // namespace
}  // namespace base
