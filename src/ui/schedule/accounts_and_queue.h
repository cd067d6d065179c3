#pragma once
// The X accounts and a page's share of the queue, read together on the pool
// for the Upcoming and Today pages. The two replies do not depend on each
// other, so the accounts are asked for while the queue is read (and its
// media decided, which reads files); both come back in one result, so that
// the page writes them in one turn and renders once with both.

#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "app/social/x_client.h"
#include "base/error.h"
#include "reactive/async/blocking.h"
#include "reactive/async/task.h"

namespace tv {

template <class Posts>
struct AccountsAndQueue {
  base::Result<std::vector<XAccount>> accounts;
  base::Result<Posts> posts;
};

// Both functions run on the pool, the accounts' on a thread of its own.
// When the pool gives no result, both reads fail with its reason. Make the
// task in a statement of its own and await it after: the functions own
// memory, and a closure made inside a co_await expression is destroyed twice
// by GCC 12.
template <class Posts>
rx::Task<AccountsAndQueue<Posts>> read_accounts_and_queue(
    std::function<base::Result<std::vector<XAccount>>()> fetch_accounts,
    std::function<base::Result<Posts>()> read_posts) {
  auto job = rx::run_blocking([fetch_accounts = std::move(fetch_accounts), read_posts = std::move(read_posts)] {
    auto accounts = std::async(std::launch::async, fetch_accounts);
    auto posts = read_posts();
    return AccountsAndQueue<Posts>{accounts.get(), std::move(posts)};
  });
  auto joined = co_await job;
  if (joined.ok()) co_return std::move(joined.value());
  const base::Error failed("join error: " + joined.error().message);
  co_return AccountsAndQueue<Posts>{failed, failed};
}

}  // namespace tv
